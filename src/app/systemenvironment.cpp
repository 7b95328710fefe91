/*
 * Builds the AppEnvironment the application runs with, filling each field from the real platform:
 * versions, executable location, data and documents folders, language, registry, system facts,
 * clock speed, opener and text viewer, share hosts, restarter, online-check facts, history path,
 * readiness sources and temperature. Everything is made in one pass and returned by value. The one
 * dependency between steps is that the text viewer is given the desktop opener made just before
 * it.
 */
#include "app/systemenvironment.h"

#include "app/serverhost.h"
#include "history/historystore.h"
#include "i18n/catalogue.h"
#include "platform/desktop/desktopopener.h"
#include "platform/files.h"

#include <QStandardPaths>

namespace zentaro::app {

AppEnvironment SystemEnvironment() {
    AppEnvironment env;
    env.versions = platform::CreateVersionResource();
    env.executableImage = platform::RunningExecutableImage();
    env.executablePath = platform::CurrentExecutablePath();
    env.programFolder = platform::ExecutableFolder();
    env.dataFolders = platform::CreateDataFolders();
    env.elevation = platform::CreateElevation();
    env.userLanguage = platform::CreateSystemUserLanguage();
    env.languagesFolder = i18n::DefaultLanguagesFolder().toStdString();
    env.registry = platform::CreateSystemRegistry();
    env.systemInfo = platform::CreateSystemInfo();
    env.clockSpeed = platform::CreateClockSpeedSource();
    env.opener = std::make_shared<platform::DesktopOpener>();
    // Is handed the opener made on the line above, so these two lines must stay in this order.
    env.textViewer = platform::CreateTextViewer(env.opener);
    env.serverHost = ServerHost();
    env.xHost = XShareHost();
    env.facebookHost = FacebookShareHost();
    env.restarter = platform::CreateRestarter();
    // Qt's writable Documents location, which is an empty string when Qt cannot determine one.
    env.documentsFolder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    // The update check is switched on here for every environment this function builds.
    env.online.updateCheck = true;
    env.online.os = platform::CreateOsDescription();
    env.online.locale = platform::CreateUserLocale();
    env.online.machine = platform::CreateMachineIdentity();
    // Names only: nothing is read or opened until a run needs it.
    env.historyPath = history::DefaultDatabasePath();
    env.kernel = platform::CreateKernelRelease();
    env.readiness.governors = platform::CreateFrequencyGovernors();
    env.readiness.power = platform::CreatePowerSupply();
    env.readiness.processorTimes = platform::CreateProcessorTimes();
    env.readiness.throttle = platform::CreateThermalThrottle();
    env.readiness.hypervisor = platform::CreateHypervisor();
    env.temperature = platform::CreateTemperatureSource();
    return env;
}

} // namespace zentaro::app
