/*
 * Table-driven Qt tests for the rating helpers. CoveredPercent and RatingWord map one rating value
 * to a percentage and a word. CoverFor turns that percentage into the width and left edge of a
 * cover over a picture, and GradientColour gives the red-to-green colour of each picture column.
 * Each _data slot builds named rows that QTest feeds, one at a time, to the slot of the same name
 * through QFETCH, pinning exact boundaries and rounding ties.
 */
#include "engine/rating.h"

#include <QTest>

using namespace zentaro;

class TestRating : public QObject {
    Q_OBJECT

private slots:
    void rating_data();
    void rating();
    void cover_data();
    void cover();
    void gradientSamples_data();
    void gradientSamples();
    void gradientIsMonotonic_data();
    void gradientIsMonotonic();
};

void TestRating::rating_data() {
    QTest::addColumn<double>("hiz");
    QTest::addColumn<int>("covered");
    QTest::addColumn<QString>("word");
    // The covered values fit (3000 - value) / 30, rounded half to even and held to 0..100: 600
    // gives 2400 / 30 = 80, and 1000 gives 66.67, so 67. The word thresholds are strict, so
    // exactly 1000, 1500 or 3000 still takes the lower word.
    QTest::newRow("600: 40 Mops single-core") << 600.0 << 80 << "Very Bad";
    QTest::newRow("1000 is not above 1000") << 1000.0 << 67 << "Very Bad";
    QTest::newRow("1000.01") << 1000.01 << 67 << "Bad";
    QTest::newRow("1500") << 1500.0 << 50 << "Bad";
    QTest::newRow("1500.5") << 1500.5 << 50 << "Fair";
    QTest::newRow("2000.5") << 2000.5 << 33 << "Good";
    QTest::newRow("2985: 0.5 ties to 0") << 2985.0 << 0 << "Very Good";
    QTest::newRow("3000") << 3000.0 << 0 << "Very Good";
    QTest::newRow("3000.1") << 3000.1 << 0 << "Excellent";
    // Before the clamp, 4500 would give -50 and the -300 row below would give 110.
    QTest::newRow("4500 clamps") << 4500.0 << 0 << "Excellent";
    QTest::newRow("15: 99.5 ties to 100") << 15.0 << 100 << "Very Bad";
    QTest::newRow("45: 98.5 ties to 98") << 45.0 << 98 << "Very Bad";
    QTest::newRow("0") << 0.0 << 100 << "Very Bad";
    QTest::newRow("negative clamps") << -300.0 << 100 << "Very Bad";
}

void TestRating::rating() {
    QFETCH(double, hiz);
    QFETCH(int, covered);
    QFETCH(QString, word);
    QCOMPARE(CoveredPercent(hiz), covered);
    // RatingWord is called once for the bytes and once for the length, and fromLatin1 copies them
    // into a QString for the comparison.
    QCOMPARE(QString::fromLatin1(RatingWord(hiz).data(), qsizetype(RatingWord(hiz).size())), word);
}

void TestRating::cover_data() {
    QTest::addColumn<int>("covered");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("imageWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    QTest::newRow("nothing covered") << 0 << 800 << 798 << 0 << 0;
    // The width is the covered percent of the panel width, rounded half to even, and the left edge
    // is imageWidth - width + 1: 80 % of 800 is 640, and 798 - 640 + 1 = 159.
    QTest::newRow("80 percent") << 80 << 800 << 798 << 640 << 159;
    // A full cover is wider than the image, so its left edge is 798 - 800 + 1 = -1.
    QTest::newRow("all covered") << 100 << 800 << 798 << 800 << -1;
    QTest::newRow("tie rounds to even down") << 50 << 25 << 23 << 12 << 12; // 12.5 -> 12
    QTest::newRow("tie rounds to even up") << 50 << 27 << 25 << 14 << 12;   // 13.5 -> 14
    QTest::newRow("67 of 500") << 67 << 500 << 498 << 335 << 164;
}

void TestRating::cover() {
    QFETCH(int, covered);
    QFETCH(int, panelWidth);
    QFETCH(int, imageWidth);
    QFETCH(int, width);
    QFETCH(int, left);
    const CoverGeometry g = CoverFor(covered, panelWidth, imageWidth);
    QCOMPARE(g.width, width);
    // With nothing covered the left edge is not checked, so any value there passes.
    if (width > 0)
        QCOMPARE(g.left, left);
}

void TestRating::gradientSamples_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    // The one-argument form samples columns 0 to 499: red stays 255 while green climbs to 255 at
    // 250, then red falls to 0 at 499 while green stays 255.
    const int samples[][3] = {{0, 255, 0},     {25, 255, 16},   {50, 255, 38},   {100, 255, 95},
                              {125, 255, 127}, {150, 255, 158}, {200, 255, 216}, {250, 255, 255},
                              {300, 216, 255}, {375, 127, 255}, {400, 94, 255},  {450, 37, 255},
                              {499, 0, 255}};
    for (const auto& s : samples)
        QTest::addRow("x=%d", s[0]) << s[0] << s[1] << s[2];
}

void TestRating::gradientSamples() {
    QFETCH(int, x);
    QFETCH(int, red);
    QFETCH(int, green);
    const Rgb c = GradientColour(x);
    QCOMPARE(int(c.red), red);
    QCOMPARE(int(c.green), green);
    QCOMPARE(int(c.blue), 0);
}

void TestRating::gradientIsMonotonic_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("design size") << kGradientWidth;
    QTest::newRow("twice the design size") << 2 * kGradientWidth;
    // An odd width checks that the middle, taken as width / 2 (166 here), is the column where both
    // channels are full.
    QTest::newRow("odd and narrower") << 333;
    // With three columns the middle is 1, so column 1 must have full red and column 2 full green;
    // this is the smallest width where all three anchors are distinct.
    QTest::newRow("three columns") << 3;
}

// Green only rises up to the middle, red only falls after it, at any width the
// picture is drawn at; the three anchors stay exact.
void TestRating::gradientIsMonotonic() {
    QFETCH(int, width);
    const int middle = width / 2;
    // Each column is compared with its left neighbour, so the loop starts at 1 and covers every
    // adjacent pair.
    for (int x = 1; x < width; ++x) {
        const Rgb a = GradientColour(x - 1, width);
        const Rgb b = GradientColour(x, width);
        QVERIFY2(b.green >= a.green && b.red <= a.red, qPrintable(QString::number(x)));
        // Up to and including the middle, red stays full; past it, green must be full.
        QVERIFY(x <= middle ? b.red == 255 : b.green == 255);
        QCOMPARE(int(b.blue), 0);
    }
    const Rgb left = GradientColour(0, width), mid = GradientColour(middle, width),
              right = GradientColour(width - 1, width);
    QVERIFY(left.red == 255 && left.green == 0);
    QVERIFY(mid.red == 255 && mid.green == 255);
    QVERIFY(right.red == 0 && right.green == 255);
}

QTEST_GUILESS_MAIN(TestRating)
#include "test_rating.moc"
