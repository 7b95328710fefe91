// The export report's lines and the share addresses, pinned down byte for byte.
#include "share/report.h"
#include "share/sharelinks.h"

#include <QTest>

using namespace zentaro::share;

// Each slot named with a _data twin is data-driven: QtTest runs the twin first, which declares
// typed columns and adds named rows, then runs the slot once per row. QFETCH in the slot must use
// each column's exact name and type, or the run fails.
class TestShare : public QObject {
    Q_OBJECT

private slots:
    void encoding_data();
    void encoding();
    void slug_data();
    void slug();
    void addresses();
    void sentence_data();
    void sentence();
    void dateTime_data();
    void dateTime();
    void reportLines();
    void suggestedFile_data();
    void suggestedFile();
    void savedBytes_data();
    void savedBytes();
};

// The rows pin the set of kept bytes: ASCII letters, digits and !$'()*-.@_ pass through unchanged.
// A space becomes +, and every other byte becomes % and two upper-case hex digits. That includes +
// itself, % and ~.
void TestShare::encoding_data() {
    QTest::addColumn<QByteArray>("input"); // UTF-8
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("letters and digits") << QByteArray("AZaz09") << QByteArray("AZaz09");
    QTest::newRow("kept marks") << QByteArray("!$'()*-.@_") << QByteArray("!$'()*-.@_");
    QTest::newRow("space") << QByteArray("a b") << QByteArray("a+b");
    QTest::newRow("colon and slashes")
        << QByteArray("https://h/") << QByteArray("https%3A%2F%2Fh%2F");
    QTest::newRow("plus is escaped") << QByteArray("+") << QByteArray("%2B");
    QTest::newRow("percent is escaped") << QByteArray("%") << QByteArray("%25");
    QTest::newRow("tilde is escaped") << QByteArray("~") << QByteArray("%7E");
    QTest::newRow("query marks") << QByteArray("?&=#,") << QByteArray("%3F%26%3D%23%2C");
    QTest::newRow("control characters") << QByteArray("\x01\t\x7f") << QByteArray("%01%09%7F");
    // Escaping works on the UTF-8 bytes one at a time: é is C3 A9, which gives %C3%A9, and a
    // four-byte character gives four escapes.
    QTest::newRow("accented letter") << QByteArray("\xC3\xA9") << QByteArray("%C3%A9");
    QTest::newRow("outside the BMP")
        << QByteArray("\xF0\x9F\x98\x80") << QByteArray("%F0%9F%98%80");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestShare::encoding() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, encoded);
    QCOMPARE(QByteArray::fromStdString(EncodeQueryComponent(input.toStdString())), encoded);
}

// ASCII letters are lower-cased and every blank becomes its own hyphen, so runs are not merged:
// two blanks give "--" and three give "---". Letters outside ASCII keep their case, so É and Ü
// stay upper-case.
void TestShare::slug_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("slug");
    QTest::newRow("one word") << "Zentaro"
                              << "zentaro";
    QTest::newRow("two words") << "Alpha Beta"
                               << "alpha-beta";
    QTest::newRow("blanks in a row") << "Zentaro  CPU   Bench"
                                     << "zentaro--cpu---bench";
    QTest::newRow("non-ASCII letters kept") << "Élan Über"
                                            << "Élan-Über";
    QTest::newRow("other marks kept") << "Z_2.0!"
                                      << "z_2.0!";
}

void TestShare::slug() {
    QFETCH(QString, product);
    QFETCH(QString, slug);
    QCOMPARE(QString::fromStdString(ProductSlug(product.toStdString())), slug);
}

// The page address is https, the host, /software/ and the product's slug, ending in a slash. The
// share addresses carry the whole page address as one escaped query value. The X form then adds
// the sentence as text and a fixed via value, in that order.
void TestShare::addresses() {
    const std::string page = ProductPageAddress("www.kestrix.example", "Zentaro");
    QCOMPARE(page, std::string("https://www.kestrix.example/software/zentaro/"));
    const std::string sentence = ShareSentence(true, "40.00 million ops/sec", "Not tested");
    QCOMPARE(XShareAddress("x.com", page, sentence),
             std::string("https://x.com/share/?url=https%3A%2F%2Fwww.kestrix.example%2Fsoftware%"
                         "2Fzentaro%2F&text=I've+just+run+a+CPU+test+on+my+computer%3A+40.00+"
                         "million+ops%2Fsec&via=kestrix"));
    QCOMPARE(FacebookShareAddress("www.facebook.com", page),
             std::string("https://www.facebook.com/sharer.php?u=https%3A%2F%2Fwww.kestrix."
                         "example%2Fsoftware%2Fzentaro%2F"));
    // Non-ASCII letters of the product reach the page address as UTF-8 escapes.
    QCOMPARE(FacebookShareAddress("f", ProductPageAddress("h", "Élan")),
             std::string("https://f/sharer.php?u=https%3A%2F%2Fh%2Fsoftware%2F%C3%89lan%2F"));
}

// The flag only picks which of the two result texts ends the sentence: true takes the first
// (single-core), false the second. The chosen text is copied as given, so its decimal comma stays.
void TestShare::sentence_data() {
    QTest::addColumn<bool>("singleEnabled");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("single-core result")
        << true << "I've just run a CPU test on my computer: 1,50 s";
    QTest::newRow("multi-core result") << false << "I've just run a CPU test on my computer: 9 m";
}

void TestShare::sentence() {
    QFETCH(bool, singleEnabled);
    QFETCH(QString, sentence);
    QCOMPARE(QString::fromStdString(ShareSentence(singleEnabled, "1,50 s", "9 m")), sentence);
}

// The text is the locale's short date, a space and its short time, in 12-hour form for the US
// locale and 24-hour form for German. At exactly midnight only the date is written. One second
// later the time appears, so the omission depends on the time being zero.
void TestShare::dateTime_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QDate day(2026, 12, 10);
    QTest::newRow("afternoon, US")
        << us << QDateTime(day, QTime(14, 5, 9)) << "12/10/26 2:05:09 PM";
    QTest::newRow("afternoon, German")
        << de << QDateTime(day, QTime(14, 5, 9)) << "10.12.26 14:05:09";
    QTest::newRow("exactly midnight") << us << QDateTime(day, QTime(0, 0)) << "12/10/26";
    QTest::newRow("a second past midnight")
        << de << QDateTime(day, QTime(0, 0, 1)) << "10.12.26 00:00:01";
}

void TestShare::dateTime() {
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(ReportDateTime(now, locale), text);
}

// Values are copied into their lines untrimmed: " Intel " after "CPU Name: " gives two spaces and
// a trailing one. The twelve lines are title and version, the date text, a blank line, five
// machine lines, a blank line and three result lines.
void TestShare::reportLines() {
    ReportSource s;
    s.appTitle = "KESTRIX - Zentaro";
    s.appVersion = "1.0";
    s.cpuName = " Intel ";
    s.architecture = "x64";
    s.threads = "8";
    s.baseSpeed = "3600 MHz";
    s.currentSpeed = "Unknown";
    s.elapsed = "2.50 sec";
    s.singleCore = "40.00 million ops/sec";
    s.multiCore = "Not tested";
    const QStringList lines = ReportLines(s, "12/10/26 2:05:09 PM");
    QCOMPARE(lines,
             QStringList({"KESTRIX - Zentaro 1.0", "12/10/26 2:05:09 PM", "", "CPU Name:  Intel ",
                          "Architecture: x64", "Threads: 8", "Base Speed: 3600 MHz",
                          "Current Speed: Unknown", "", "Elapsed Time: 2.50 sec",
                          "Single-Core: 40.00 million ops/sec", "Multi-Core: Not tested"}));
    // The checks' findings close the report, after a blank line.
    s.warnings = QStringList{"On battery.", "Heat."};
    const QStringList warned = ReportLines(s, "12/10/26 2:05:09 PM");
    // Warnings only append lines, so the first twelve must match the report without warnings.
    QCOMPARE(warned.mid(0, lines.size()), lines);
    QCOMPARE(warned.mid(lines.size()), QStringList({"", "Warning: On battery.", "Warning: Heat."}));
    // Every line ends in CR LF, the last and the empty ones included, so three lines give three
    // line ends.
    QCOMPARE(ReportText({"a", "", "b"}), QString("a\r\n\r\nb\r\n"));
}

// The name is the product, a space, the date of now in year-month-day form and .txt. It is joined
// to the folder with /, or used bare when the folder is empty. A blank product falls back to
// Zentaro. Slashes, backslashes and colons each become _ and dots are kept, so the name cannot
// leave the folder.
void TestShare::suggestedFile_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("path");
    QTest::newRow("documents") << "/home/ana/Documents"
                               << "Zentaro"
                               << "/home/ana/Documents/Zentaro 2026-12-10.txt";
    QTest::newRow("no documents folder") << ""
                                         << "Zentaro"
                                         << "Zentaro 2026-12-10.txt";
    QTest::newRow("no product") << "/d"
                                << " "
                                << "/d/Zentaro 2026-12-10.txt";
    QTest::newRow("a product naming folders") << "/d"
                                              << "../../etc/x:y\\z"
                                              << "/d/.._.._etc_x_y_z 2026-12-10.txt";
}

void TestShare::suggestedFile() {
    QFETCH(QString, folder);
    QFETCH(QString, product);
    QFETCH(QString, path);
    // The last second of the day still gives that day's date in every expected name.
    const QDateTime now(QDate(2026, 12, 10), QTime(23, 59, 59));
    QCOMPARE(zentaro::share::SuggestedFilePath(folder, product, now), path);
}

// LF, a lone CR and U+2029 each become CR LF, while an existing CR LF is left as one line end and
// not doubled. The bytes are UTF-8 with no byte-order mark in front.
void TestShare::savedBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("as built") << "a\nb\n" << QByteArray("a\r\nb\r\n");
    QTest::newRow("already CR LF") << "a\r\nb\r\n" << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CR") << "a\rb" << QByteArray("a\r\nb");
    QTest::newRow("UTF-8, no byte-order mark")
        << QString::fromUtf8("é\n") << QByteArray("\xC3\xA9\r\n");
    QTest::newRow("paragraph separator")
        << QString("a") + QChar::ParagraphSeparator + "b" << QByteArray("a\r\nb");
}

void TestShare::savedBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(SavedBytes(text), bytes);
}

// These tests need no GUI, so the guiless main runs them with only a core application.
QTEST_GUILESS_MAIN(TestShare)
#include "test_share.moc"
