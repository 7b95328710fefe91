// Guards the layers from the build's own description of itself: which library
// links what and owns which files (written by CMake at generate time). The
// rules:
//   - the engine links and includes no Qt, and includes nothing outside itself
//     but the platform layer;
//   - only window libraries (*_ui, and zentaro_widgets, the helpers several
//     windows share) and the application link or include Qt Widgets;
//   - the command line links no Qt at all, nor do the libraries it is to
//     use that are not the engine's (the results history);
//   - a file includes headers of its own layer or a lower one only:
//     platform < engine < logic < windows < front ends (app, command line);
//   - every header under src/ belongs to a library;
//   - no operating-system headers or tests for an operating system outside the
//     platform layer.
#include <QTest>

namespace {

// Declared from lowest to highest: Rank uses this declaration order as the order of the layers, so
// a new layer must be placed where it stands among the others.
enum class Layer { Platform, Engine, Logic, Window, FrontEnd };

// Ranks run from 0 for Platform to 4 for FrontEnd; CheckFile reports an include only when the
// header's rank is greater than the including file's.
int Rank(Layer layer) {
    return static_cast<int>(layer);
}

const char* LayerName(Layer layer) {
    switch (layer) {
    case Layer::Platform:
        return "platform";
    case Layer::Engine:
        return "engine";
    case Layer::Logic:
        return "logic";
    case Layer::Window:
        return "window";
    case Layer::FrontEnd:
        return "front end";
    }
    return "?";
}

// The tests run in this order and the first match wins, so a name such as zentaro_platform_ui
// counts as platform, not window. Any name not listed, for example zentaro_sysinfo or
// zentaro_history, falls to Logic.
Layer LayerOf(const QString& target) {
    if (target == u"zentaro_platform" || target.startsWith(u"zentaro_platform_"))
        return Layer::Platform;
    if (target == u"zentaro_engine")
        return Layer::Engine;
    if (target.endsWith(u"_ui") || target == u"zentaro_widgets")
        return Layer::Window;
    if (target == u"zentaro" || target == u"zentaro-cli" || target == u"zentaro_cli_lib")
        return Layer::FrontEnd;
    return Layer::Logic;
}

bool IsCommandLine(const QString& target) {
    return target == u"zentaro-cli" || target == u"zentaro_cli_lib";
}

// Logic libraries of the command line as well as of the window: no Qt.
bool IsQtFreeLogic(const QString& target) {
    return target == u"zentaro_history";
}

// True for imported targets such as Qt6::Widgets; Qt6::Core and Qt6::Gui fail the suffix test.
bool IsWidgets(const QString& library) {
    return library.startsWith(u"Qt6::") && library.endsWith(u"Widgets");
}

struct Target {
    QString name;
    QString type;
    QString folder;
    // Direct links only, already filtered by SplitList; Closure follows them to find what is
    // linked transitively.
    QStringList links;
    QStringList files; // absolute paths
};

struct Manifest {
    QString sourceRoot;
    // Stays empty unless the manifest gives a path ending in /QtWidgets, and then the Checker
    // knows no Widgets headers beyond the QtWidgets prefix.
    QString widgetsHeaders; // the folder of the Qt Widgets headers
    QList<Target> targets;
};

// Entries as CMake writes them; links made from another folder carry "::@" markers.
QStringList SplitList(const QString& text) {
    QStringList out;
    // Empty pieces and surrounding spaces are dropped, so "a; b;;" gives a and b.
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        // Entries starting with ::@ are dropped rather than treated as library names.
        if (!item.isEmpty() && !item.startsWith(u"::@"))
            out.append(item);
    }
    return out;
}

Manifest ParseManifest(const QString& text) {
    Manifest m;
    // Each line is a key, a space and its value; a line with no space gives the whole line as key
    // and an empty value. links and sources lines belong to the target named by the latest target
    // line and are ignored before any target line; a second links line for the same target
    // replaces the first.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(u' ');
        const QString key = line.left(space);
        const QString rest = space < 0 ? QString() : line.mid(space + 1);
        if (key == u"source_root") {
            m.sourceRoot = QDir::cleanPath(rest);
        } else if (key == u"widgets_include") {
            // Any other widgets_include value is ignored, so several such lines may appear; a
            // later one ending in /QtWidgets replaces an earlier one.
            if (rest.endsWith(u"/QtWidgets"))
                m.widgetsHeaders = rest;
        } else if (key == u"target") {
            // The value is split on single spaces: name first, type second, and the rest joined
            // back as the folder, so a folder with spaces survives; missing parts become empty
            // strings.
            const QStringList parts = rest.split(u' ');
            Target t;
            t.name = parts.value(0);
            t.type = parts.value(1);
            t.folder = parts.mid(2).join(u' ');
            m.targets.append(t);
        } else if (key == u"links" && !m.targets.isEmpty()) {
            m.targets.last().links = SplitList(rest);
        } else if (key == u"sources" && !m.targets.isEmpty()) {
            // Sources are given relative to the target's folder and stored as clean absolute
            // paths, so run.cpp in folder /x/src/engine becomes /x/src/engine/run.cpp; owner_ and
            // Resolve compare paths in exactly this form.
            for (const QString& file : SplitList(rest))
                m.targets.last().files.append(
                    QDir::cleanPath(QDir(m.targets.last().folder).absoluteFilePath(file)));
        }
    }
    return m;
}

struct Include {
    QString name;
    bool quoted = false;
    int line = 0;
};

const QRegularExpression& IncludeLine() {
    // Capture 1 is the opening delimiter, which tells a quoted include from an angle-bracket one;
    // capture 2 is the header name. Built once on first use and reused for every line.
    static const QRegularExpression re(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    return re;
}

const QRegularExpression& OsTest() {
    // Matches conditional directives that name one of these macros as a whole word anywhere after
    // the directive, so "#if defined(_WIN32)" and "#elif Q_OS_MACOS" both hit; #define lines are
    // not matched.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__linux|__unix__|__unix|__APPLE__|__MACH__|__FreeBSD__|__ANDROID__|Q_OS_\w+)\b)"));
    return re;
}

bool IsOsHeader(const QString& name) {
    static const QStringList exact = {
        "unistd.h",  "fcntl.h",   "csignal",  "signal.h", "windows.h", "pthread.h",
        "dlfcn.h",   "sched.h",   "dirent.h", "poll.h",   "termios.h", "pwd.h",
        "grp.h",     "spawn.h",   "elf.h",    "link.h",   "shlobj.h",  "winreg.h",
        "wbemidl.h", "objbase.h", "io.h",     "direct.h", "process.h", "tlhelp32.h"};
    // Compared lower-case, so Windows.h matches the windows.h entry; besides the exact names, any
    // header under sys/, linux/, asm/ or mach/, and any name starting with win, counts.
    const QString lower = name.toLower();
    return exact.contains(lower) || lower.startsWith(u"sys/") || lower.startsWith(u"linux/") ||
           lower.startsWith(u"asm/") || lower.startsWith(u"mach/") || lower.startsWith(u"win");
}

// Built from a parsed manifest; Violations then walks every target and returns one message per
// breach, empty when the build keeps all the rules.
class Checker {
public:
    explicit Checker(Manifest m) : m_(std::move(m)) {
        // A file listed by two targets ends up owned by the later one, since insert replaces the
        // earlier value.
        for (const Target& t : m_.targets)
            for (const QString& f : t.files)
                owner_.insert(f, t.name);
        // Only file names of the folder are kept, e.g. QDialog, so an include like <QDialog> can
        // be recognised as a Widgets header.
        if (!m_.widgetsHeaders.isEmpty())
            widgetHeaders_ = QDir(m_.widgetsHeaders).entryList(QDir::Files);
    }

    QStringList Violations() {
        QStringList out;
        // Keeps an empty or unparsable manifest from passing as a build with no violations.
        if (m_.targets.isEmpty())
            out << "the manifest names no targets";
        for (const Target& t : m_.targets) {
            const Layer layer = LayerOf(t.name);
            // Rules are checked against the whole closure: if zentaro_engine linked Qt6::Core,
            // zentaro_cli_lib, which links the engine, would be reported as well as the engine.
            const QStringList closure = Closure(t.name);
            for (const QString& lib : closure) {
                // Any name starting with Qt counts as Qt in these link rules; Threads::Threads,
                // for example, passes.
                if (layer == Layer::Engine && lib.startsWith(u"Qt"))
                    out << QStringLiteral("%1 links %2: the engine uses no Qt").arg(t.name, lib);
                if (IsCommandLine(t.name) && lib.startsWith(u"Qt"))
                    out << QStringLiteral("%1 links %2: the command line uses no Qt")
                               .arg(t.name, lib);
                if (IsQtFreeLogic(t.name) && lib.startsWith(u"Qt"))
                    out << QStringLiteral("%1 links %2: the command line uses it, so no Qt")
                               .arg(t.name, lib);
                if (IsWidgets(lib) && layer != Layer::Window && layer != Layer::FrontEnd)
                    out << QStringLiteral("%1 links %2: only window libraries use Qt Widgets")
                               .arg(t.name, lib);
            }
            // Link rules come first, then each source file is read and its lines checked.
            for (const QString& file : t.files)
                CheckFile(t, layer, file, out);
        }
        return out;
    }

private:
    // Depth-first walk over the links of targets named in the manifest; names of no target, such
    // as Qt6::Core, are recorded but have no links of their own. seen keeps each name once, so a
    // cycle ends; the start name appears only if something links back to it.
    QStringList Closure(const QString& name) {
        QStringList seen;
        QStringList todo{name};
        while (!todo.isEmpty()) {
            const QString current = todo.takeLast();
            for (const Target& t : m_.targets) {
                if (t.name != current)
                    continue;
                for (const QString& lib : t.links)
                    if (!seen.contains(lib)) {
                        seen.append(lib);
                        todo.append(lib);
                    }
            }
        }
        return seen;
    }

    // Used only for messages, which show paths relative to the source root.
    QString Relative(const QString& file) const {
        return QDir(m_.sourceRoot).relativeFilePath(file);
    }

    bool UnderSourceRoot(const QString& file) const {
        // The added slash keeps a sibling such as /x/src2/a.h from counting as under /x/src.
        return file.startsWith(m_.sourceRoot + u'/');
    }

    // A quoted include as the compiler finds it: beside the file, else from src/.
    QString Resolve(const QString& file, const QString& name) const {
        // Empty when neither candidate exists; CheckFile then leaves the include unjudged.
        const QString beside = QDir::cleanPath(QFileInfo(file).absolutePath() + u'/' + name);
        if (QFileInfo::exists(beside))
            return beside;
        const QString fromRoot = QDir::cleanPath(m_.sourceRoot + u'/' + name);
        if (QFileInfo::exists(fromRoot))
            return fromRoot;
        return {};
    }

    bool IsWidgetsHeader(const QString& name) const {
        // The QtWidgets prefix catches <QtWidgets> and <QtWidgets/QDialog>; a bare name like
        // <QDialog> is caught only if a file of that name is in the Widgets header folder.
        return name == u"QtWidgets" || name.startsWith(u"QtWidgets/") ||
               widgetHeaders_.contains(name);
    }

    void CheckFile(const Target& t, Layer layer, const QString& file, QStringList& out) {
        if (!UnderSourceRoot(file))
            return; // generated into the build folder
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            out << QStringLiteral("%1: cannot be read").arg(Relative(file));
            return;
        }
        // Lines are split on newlines only, so i + 1 is the 1-based line number shown in each
        // message; a trailing carriage return stays on the line, but the patterns are anchored
        // only at the start and still match.
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // The platform layer is exempt from both operating-system checks.
        const bool inPlatform = layer == Layer::Platform;
        for (int i = 0; i < lines.size(); ++i) {
            const QString where = QStringLiteral("%1:%2").arg(Relative(file)).arg(i + 1);
            if (!inPlatform && OsTest().match(lines[i]).hasMatch())
                out << where + QString::fromUtf8(
                                   ": tests for an operating system outside the platform layer");
            const auto match = IncludeLine().match(lines[i]);
            if (!match.hasMatch())
                continue;
            const QString name = match.captured(2);
            const bool quoted = match.captured(1) == u"\"";
            if (!inPlatform && IsOsHeader(name))
                out << where + QString::fromUtf8(": includes the system header ") + name +
                           QString::fromUtf8(" outside the platform layer");
            // Any angle-bracket header whose name starts with Q is taken as Qt, e.g. <QString>;
            // quoted includes are never counted here.
            if (!quoted && name.startsWith(u'Q') && layer == Layer::Engine)
                out << where + QString::fromUtf8(": the engine includes Qt (") + name +
                           QString::fromUtf8(")");
            if (!quoted && name.startsWith(u'Q') && IsQtFreeLogic(t.name))
                out << where + QString::fromUtf8(": ") + t.name +
                           QString::fromUtf8(" includes Qt (") + name +
                           QString::fromUtf8("), which the command line may not use");
            if (!quoted && IsWidgetsHeader(name) && layer != Layer::Window &&
                layer != Layer::FrontEnd)
                out << where + QString::fromUtf8(": includes the Qt Widgets header ") + name +
                           QString::fromUtf8(" outside a window library");
            // Angle-bracket includes stop here: only quoted includes are resolved and checked
            // against the layer order.
            if (!quoted)
                continue;
            const QString target = Resolve(file, name);
            // Headers that do not resolve, or that resolve outside the source root, are not
            // judged.
            if (target.isEmpty() || !UnderSourceRoot(target))
                continue;
            // A header under the source root that no target lists among its sources is reported,
            // so every header there must belong to a library.
            const QString header = owner_.value(target);
            if (header.isEmpty()) {
                out << where + QString::fromUtf8(": includes ") + name +
                           QString::fromUtf8(", which belongs to no library");
                continue;
            }
            const Layer headerLayer = LayerOf(header);
            // Same rank or lower passes: a window library including zentaro_widgets (both rank 3)
            // is fine, a logic library (2) including it is not, and an engine file (1) including a
            // logic header (2) is reported.
            if (Rank(headerLayer) > Rank(layer))
                out << QStringLiteral("%1: the %2 library %3 includes %4 of the %5 library %6")
                           .arg(where, LayerName(layer), t.name, name, LayerName(headerLayer),
                                header);
        }
    }

    Manifest m_;
    // Filled once in the constructor; keys are the clean absolute paths produced by ParseManifest.
    QHash<QString, QString> owner_; // file -> target
    QStringList widgetHeaders_;
};

QString ReadText(const QString& path) {
    QFile f(path);
    // An unreadable file and an empty one both give an empty string; buildKeepsTheLayers treats
    // either as a missing manifest.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool WriteText(const QString& path, const QByteArray& text) {
    // Creates missing parent folders first; returns true only when the file opened and every byte
    // was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT

private slots:
    void buildKeepsTheLayers();
    void plantedFaultsAreCaught_data();
    void plantedFaultsAreCaught();
};

void TestLayering::buildKeepsTheLayers() {
    const QString text = ReadText(QStringLiteral(ZENTARO_BIN_DIR "/layers.txt"));
    QVERIFY2(!text.isEmpty(), "the build wrote no layers.txt");
    const Manifest m = ParseManifest(text);
    // An empty value means no widgets_include line ended in /QtWidgets, and Widgets headers named
    // without the prefix would go unchecked.
    QVERIFY(!m.widgetsHeaders.isEmpty());
    QStringList names;
    for (const Target& t : m.targets)
        names << t.name;
    // Libraries built outside src/ would escape the guard unnoticed.
    for (const char* expected :
         {"zentaro_platform", "zentaro_engine", "zentaro_assets", "zentaro_i18n", "zentaro_widgets",
          "zentaro_i18n_ui", "zentaro-cli"})
        QVERIFY2(names.contains(QString::fromLatin1(expected)), expected);
#ifdef ZENTARO_HISTORY_BUILT
    // Checked only when the build defines ZENTARO_HISTORY_BUILT.
    QVERIFY2(names.contains(u"zentaro_history"), "zentaro_history");
#endif
    const QStringList violations = Checker(m).Violations();
    // All violations are joined into the failure message so one run shows every breach.
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
}

// A small tree with one fault planted per row: the checker must name it.
void TestLayering::plantedFaultsAreCaught_data() {
    // Only this file receives body; every other file in the tree holds just a newline.
    QTest::addColumn<QString>("file"); // under src/
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("extraLink"); // added to the target owning the file
    QTest::addColumn<QString>("expected");  // part of a violation text; none when empty

    // Rows with an empty expectation (this one, history including the platform layer, a window
    // using the shared helper) demand no violation at all, so the rules are also checked for
    // reporting too much.
    QTest::newRow("clean tree") << "engine/run.cpp" << QByteArray("#include \"engine/run.h\"\n")
                                << ""
                                << "";
    QTest::newRow("engine includes Qt")
        << "engine/run.cpp" << QByteArray("#include <QString>\n") << ""
        << "the engine includes Qt";
    QTest::newRow("engine links Qt") << "engine/run.cpp" << QByteArray("\n") << "Qt6::Core"
                                     << "the engine uses no Qt";
    QTest::newRow("logic links Widgets")
        << "sysinfo/facts.cpp" << QByteArray("\n") << "Qt6::Widgets"
        << "only window libraries use Qt Widgets";
    QTest::newRow("command line links Qt") << "cli/cli.cpp" << QByteArray("\n") << "Qt6::Core"
                                           << "the command line uses no Qt";
    QTest::newRow("history links Qt") << "history/store.cpp" << QByteArray("\n") << "Qt6::Core"
                                      << "the command line uses it, so no Qt";
    QTest::newRow("history includes Qt")
        << "history/store.cpp" << QByteArray("#include <QString>\n") << ""
        << "zentaro_history includes Qt (QString)";
    QTest::newRow("history uses the platform layer")
        << "history/store.cpp" << QByteArray("#include \"platform/clock.h\"\n") << ""
        << "";
    QTest::newRow("logic includes a Widgets header")
        << "sysinfo/facts.cpp" << QByteArray("#include <QDialog>\n") << ""
        << "Qt Widgets header QDialog outside a window library";
    QTest::newRow("logic includes a window header")
        << "sysinfo/facts.cpp" << QByteArray("#include \"i18n/dialog.h\"\n") << ""
        << "the logic library zentaro_sysinfo includes i18n/dialog.h of the window library";
    QTest::newRow("logic includes a shared window helper")
        << "sysinfo/facts.cpp" << QByteArray("#include \"widgets/box.h\"\n") << ""
        << "the logic library zentaro_sysinfo includes widgets/box.h of the window library "
           "zentaro_widgets";
    QTest::newRow("window includes a shared window helper")
        << "i18n/dialog.cpp" << QByteArray("#include \"widgets/box.h\"\n") << ""
        << "";
    QTest::newRow("engine includes logic")
        << "engine/run.cpp" << QByteArray("#include \"sysinfo/facts.h\"\n") << ""
        << "the engine library zentaro_engine includes sysinfo/facts.h";
    QTest::newRow("header of no library")
        << "sysinfo/facts.cpp" << QByteArray("#include \"sysinfo/stray.h\"\n") << ""
        << "belongs to no library";
    QTest::newRow("system header outside platform")
        << "cli/cli.cpp" << QByteArray("#include <unistd.h>\n") << ""
        << "system header unistd.h outside the platform layer";
    // csignal is in IsOsHeader's exact list, not caught by a prefix.
    QTest::newRow("signals outside platform")
        << "cli/cli.cpp" << QByteArray("#include <csignal>\n") << ""
        << "system header csignal outside the platform layer";
    QTest::newRow("test for an OS outside platform")
        << "sysinfo/facts.cpp" << QByteArray("#if defined(_WIN32)\n#endif\n") << ""
        << "tests for an operating system";
}

void TestLayering::plantedFaultsAreCaught() {
    QFETCH(QString, file);
    QFETCH(QByteArray, body);
    QFETCH(QString, extraLink);
    QFETCH(QString, expected);

    // Builds a throwaway tree under a temporary folder: a fake Widgets header folder, a stray
    // header owned by no target, and seven libraries spread over the layers.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString src = dir.filePath("src");
    struct Lib {
        const char* name;
        const char* folder;
        QStringList files;
        QStringList links;
    };
    // Only the window libraries link Qt6::Widgets, and the command line links the engine and
    // zentaro_sysinfo, so the clean rows find nothing to report.
    QList<Lib> libs = {
        {"zentaro_platform", "platform", {"platform/clock.h", "platform/linux/clock.cpp"}, {}},
        {"zentaro_engine", "engine", {"engine/run.cpp", "engine/run.h"}, {"Threads::Threads"}},
        {"zentaro_sysinfo",
         "sysinfo",
         {"sysinfo/facts.cpp", "sysinfo/facts.h"},
         {"zentaro_platform"}},
        {"zentaro_widgets", "widgets", {"widgets/box.cpp", "widgets/box.h"}, {"Qt6::Widgets"}},
        {"zentaro_i18n_ui",
         "i18n",
         {"i18n/dialog.cpp", "i18n/dialog.h"},
         {"Qt6::Widgets", "zentaro_widgets"}},
        {"zentaro_history", "history", {"history/store.cpp"}, {"zentaro_platform"}},
        {"zentaro_cli_lib", "cli", {"cli/cli.cpp"}, {"zentaro_engine", "zentaro_sysinfo"}},
    };
    // The platform layer may do all of this; it shows the rules know their exception.
    QVERIFY(WriteText(
        src + "/platform/linux/clock.cpp",
        "#include <unistd.h>\n#ifdef __linux__\n#endif\n#include \"platform/clock.h\"\n"));
    QByteArray manifest = "source_root " + src.toUtf8() + "\nwidgets_include " +
                          dir.filePath("QtWidgets").toUtf8() + "\n";
    // A bare file named QDialog makes IsWidgetsHeader recognise <QDialog> from the widgets_include
    // folder.
    QVERIFY(WriteText(dir.filePath("QtWidgets/QDialog"), "\n"));
    // Exists on disk but is in no library's sources, which the "header of no library" row relies
    // on.
    QVERIFY(WriteText(src + "/sysinfo/stray.h", "\n"));
    for (Lib& lib : libs) {
        for (const QString& f : lib.files) {
            // Files already written are left alone, so the platform file keeps its system include
            // and operating-system test; the planted file gets the row's body, the others a
            // newline.
            if (!QFileInfo::exists(src + u'/' + f))
                QVERIFY(WriteText(src + u'/' + f, f == file ? body : QByteArray("\n")));
            // The extra link goes to the library that owns the planted file, e.g. Qt6::Core on
            // zentaro_history for the "history links Qt" row.
            if (f == file && !extraLink.isEmpty())
                lib.links << extraLink;
        }
        QStringList relative;
        for (const QString& f : lib.files)
            relative << QDir(src + u'/' + QString::fromLatin1(lib.folder))
                            .relativeFilePath(src + u'/' + f);
        manifest += "target " + QByteArray(lib.name) + " STATIC_LIBRARY " + src.toUtf8() + "/" +
                    lib.folder + "\nlinks " + lib.links.join(u';').toUtf8() + "\nsources " +
                    relative.join(u';').toUtf8() + "\n";
    }

    const QStringList violations = Checker(ParseManifest(QString::fromUtf8(manifest))).Violations();
    // An empty expectation demands no violations at all; otherwise at least one message must
    // contain the expected text, and other violations are tolerated.
    if (expected.isEmpty()) {
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
        return;
    }
    const bool named = std::any_of(violations.begin(), violations.end(),
                                   [&](const QString& v) { return v.contains(expected); });
    QVERIFY2(named, qPrintable(violations.join(u'\n')));
}

// Runs the tests with a QCoreApplication, without starting a GUI application.
QTEST_GUILESS_MAIN(TestLayering)
#include "test_layering.moc"
