#include "platform/settingslocation.h"
#include "text_windows.h"

// windows.h first: the shell headers build on its definitions.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace zentaro::platform {

// Qt's native format keeps them under HKEY_CURRENT_USER\Software\<organisation>.
SettingsLocation UserSettingsLocation(const std::string&, const std::string&) {
    return {true, {}};
}

// Local, not roaming: what is kept there describes this machine and has no
// business following the user to another one.
std::string UserDataFolder(const std::string& organisation, const std::string& application) {
    wchar_t* path = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path)
        folder = windows_impl::Utf8(path);
    ::CoTaskMemFree(path);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (folder.empty())
        return {};
    if (folder.back() != '\\')
        folder += '\\';
    return folder + organisation + '\\' + application;
}

} // namespace zentaro::platform
