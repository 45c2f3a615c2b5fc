// SPDX-License-Identifier: GPL-3.0-or-later
// The summary report on small fixtures: the records in query order as pdftotext reads them, an empty
// result, the bands' contents (names, formats, sub-lists, missing lookup rows), stretching regions, page
// breaks that never cut a line, the footer's texts, a typed text that tries to write, a failed write.
#include "core/errors.h"
#include "core/scripted_interaction.h"
#include "data/dmKV.h"
#include "main/query_command.h"
#include "main/query_definition.h"
#include "report_fixture.h"
#include "report_text.h"
#include "reports/KV_rp_Summary.h"
#include "test_support.h"

#include <QBuffer>
#include <QFile>
#include <QPdfWriter>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kv;
using report::Band;
using report::BandItem;

namespace {

struct Fixture
{
    explicit Fixture(const QString &backend = u"sqlite"_s) : database(backend), dm(ui), command(dm, ui)
    {
        auto filler = test::createDatabase(database, DatabaseKind::Results);
        test::fillReportFixture(*filler);
        filler->close();
        dm.KVResults.bind(database.location());
        dm.KVResults.open();
    }
    void exec(const QString &sql) { dm.KVResults.exec(sql); }
    // The query command with a sort order and no other condition.
    bool query(int order)
    {
        QueryDefinition definition;
        definition.prefLevelChecked = false;
        definition.order = order;
        return command.execute(definition);
    }
    bool typed(const QString &text) { return command.reapply(text); }
    // Writes the report of Query1's result; the PDF's path.
    QString pdf(int *pages = nullptr)
    {
        const ReportDatasets datasets(dm);
        TfmReportSummary summary(dm);
        const QString path = folders.path() + u"/summary.pdf"_s;
        const int n = report::writePdf(summary, path);
        if (pages)
            *pages = n;
        return path;
    }

    test::TempFolders folders;
    test::TestDatabase database;
    ScriptedInteraction ui;
    TdmKVResults dm;
    QueryCommand command;
};

// A device to lay bands out on, measured as the PDF file is.
struct Device
{
    Device() : writer(&buffer) { buffer.open(QIODevice::WriteOnly); }
    QBuffer buffer;
    QPdfWriter writer;
};

QStringList texts(const Band &band)
{
    QStringList list;
    for (const BandItem &item : band.items())
        if (item.kind == BandItem::Kind::Text)
            list << item.text;
    return list;
}

const BandItem *item(const Band &band, const QString &text)
{
    for (const BandItem &i : band.items())
        if (i.kind == BandItem::Kind::Text && i.text == text)
            return &i;
    return nullptr;
}

// The band of the record with this id, Querydm's cursor moved to it.
Band recordBand(Fixture &f, TfmReportSummary &summary, const QPaintDevice &device, int id)
{
    Dataset &records = *f.dm.Querydm;
    for (records.first(); !records.eof(); records.next())
        if (records.value(u"RecordID"_s).toInt() == id)
            return summary.recordBand(device);
    qWarning("record %d not in the query", id);
    return Band(device);
}

} // namespace

class TestSummaryReport : public QObject
{
    Q_OBJECT

private slots:
    void recordsInQueryOrder_data();
    void recordsInQueryOrder();
    void emptyResult_data() { test::addBackendRows(); }
    void emptyResult();
    void recordBand();
    void recordWithoutDetails();
    void missingLookupName_data();
    void missingLookupName();
    void stretchingRegionsPushBelow();
    void pageBreaksNeverCutALine_data();
    void pageBreaksNeverCutALine();
    void footerNamesDatabaseWithoutPassword_data();
    void footerNamesDatabaseWithoutPassword();
    void typedTextOnlyReads_data() { test::addBackendRows(); }
    void typedTextOnlyReads();
    void failedWriteKeepsOldFile();
};

void TestSummaryReport::recordsInQueryOrder_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("order");
    QTest::addColumn<QList<int>>("ids");
    for (const QString &backend : test::backends()) {
        const QByteArray b = backend.toUtf8();
        QTest::newRow(b + " country") << backend << 0 << QList<int>{71003, 71001, 71002};
        QTest::newRow(b + " record") << backend << 1 << QList<int>{71001, 71002, 71003};
        QTest::newRow(b + " date") << backend << 2 << QList<int>{71003, 71001, 71002};
    }
}

void TestSummaryReport::recordsInQueryOrder()
{
    QFETCH(QString, backend);
    QFETCH(int, order);
    QFETCH(QList<int>, ids);
    Fixture f(backend);
    QVERIFY(f.query(order));
    QString error;
    const QString text = test::pdfText(f.pdf(), &error);
    QVERIFY2(!text.isEmpty(), qPrintable(error));

    const QHash<int, QStringList> record{
        {71001, {u"Bushveld Complex"_s, u"2054.4"_s, u"1.3"_s, u"1.2"_s, u"71001"_s}},
        {71002, {u"Kaap Valley Tonalite"_s, u"3227.0"_s, u"71002"_s}},
        {71003, {u"Gaborone Granite"_s, u"1500.5"_s, u"71003"_s}}};
    QStringList expected{u"Kelvora Geochronology Database"_s, u"Data Summary"_s};
    for (int id : ids)
        expected << record.value(id);
    expected << u"Page 1"_s;
    QString missing;
    QVERIFY2(test::inOrder(text, expected, &missing), qPrintable(missing + u" not in order in:\n"_s + text));
    QCOMPARE(text.count(u"Unit"_s), 3);
}

void TestSummaryReport::emptyResult()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    QVERIFY(f.typed(u"select * from IsoRgr30\nwhere RecordID < 0\nORDER by RecordID"_s));
    int pages = 0;
    const QString path = f.pdf(&pages);
    QCOMPARE(pages, 1);
    QString error;
    const QString text = test::pdfText(path, &error);
    QVERIFY2(!text.isEmpty(), qPrintable(error));
    TfmReportSummary summary(f.dm);
    QVERIFY2(test::inOrder(text, {u"Kelvora Geochronology Database"_s, u"Data Summary"_s, summary.programText(),
                                  u"Page 1"_s}),
             qPrintable(text));
    for (const QString &detail : {u"Unit"_s, u"Date"_s, u"Comments"_s, u"Sample"_s})
        QVERIFY2(!text.contains(detail), qPrintable(text));
}

void TestSummaryReport::recordBand()
{
    Fixture f;
    QVERIFY(f.query(1));
    const ReportDatasets datasets(f.dm);
    TfmReportSummary summary(f.dm);
    summary.loadLookups();
    Device device;
    const Band band = ::recordBand(f, summary, device.writer, 71001);
    const QStringList shown = texts(band);
    // Names from the lookup tables, numbers in the layout's formats, the samples of the record's own
    // system with their localities, the sources with their types' names.
    for (const QString &text :
         {u"Bushveld Complex"_s, u"South Africa"_s, u"granite"_s, u"Uranium-lead"_s, u"zircon"_s,
          u"Concordia age"_s, u"SHRIMP ion probe"_s, u"Magmatic crystallisation"_s, u"2054.4"_s, u"1.3"_s,
          u"1.2"_s, u"Ma"_s, u"2"_s, u"71001"_s, u"1.55125e-10"_s, u"0.107"_s, u"9.84850e-10"_s, u"0.136"_s,
          u"BV-1"_s, u"-25.12346"_s, u"29.50000"_s, u"1200.00"_s, u"BV-2"_s, u"Article"_s,
          u"Scoates and Friedman 2008"_s, u"Thesis"_s, u"Walraven 1985 thesis"_s,
          u"Emplacement of the Rustenburg Layered Suite."_s})
        QVERIFY2(shown.contains(text), qPrintable(text + u" not in "_s + shown.join(u" | "_s)));
    QVERIFY(!shown.contains(u"BV-RB"_s));
    // The row of the sample without a locality holds no numbers.
    const BandItem *second = item(band, u"BV-2"_s);
    QVERIFY(second);
    int onRow = 0;
    for (const BandItem &i : band.items())
        onRow += qFuzzyCompare(1 + i.box.top(), 1 + second->box.top()) ? 1 : 0;
    QCOMPARE(onRow, 3); // number, fraction, included
    // Places as designed, from the band's top left.
    QCOMPARE(item(band, u"Unit"_s)->box.topLeft(), QPointF(4.1, 2.4));
    QCOMPARE(item(band, u"South Africa"_s)->box.topLeft(), QPointF(154.5, 3.4));
    QCOMPARE(item(band, u"BV-1"_s)->box.left(), 2.1 + 1.3);
    QCOMPARE(item(band, u"Scoates and Friedman 2008"_s)->box.left(), 91.0 + 23.5);
}

void TestSummaryReport::recordWithoutDetails()
{
    Fixture f;
    QVERIFY(f.query(1));
    const ReportDatasets datasets(f.dm);
    TfmReportSummary summary(f.dm);
    summary.loadLookups();
    Device device;
    const Band band = ::recordBand(f, summary, device.writer, 71002);
    const QStringList shown = texts(band);
    for (const QString &heading : {u"Sample"_s, u"Fraction"_s, u"Incl."_s, u"Latitude"_s, u"Longitude"_s,
                                   u"Elevation"_s, u"Source type"_s, u"Source"_s, u"Comments"_s})
        QVERIFY2(shown.contains(heading), qPrintable(heading));
    QVERIFY(shown.contains(u"Kaap Valley Tonalite"_s));
    // Without rows the band keeps its designed height; no second decay constant of 0 is shown.
    QCOMPARE(band.height(), 54.2);
    QVERIFY(!shown.contains(u"0.00000e+00"_s));
}

void TestSummaryReport::missingLookupName_data()
{
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("name");
    QTest::newRow("country") << u"update IsoRgr30 set CountryAbr = 'XXX'"_s << u"South Africa"_s;
    QTest::newRow("isotope system") << u"update IsoRgr30 set IsotopeSystem = 'XX'"_s << u"Uranium-lead"_s;
    QTest::newRow("material") << u"update IsoRgr30 set MaterialAbr = 'xx'"_s << u"zircon"_s;
    QTest::newRow("approach") << u"update IsoRgr30 set ApproachAbr = 'xx'"_s << u"Concordia age"_s;
    QTest::newRow("technique") << u"update IsoRgr30 set TechAbr = 'xx'"_s << u"SHRIMP ion probe"_s;
    QTest::newRow("interpretation") << u"update IsoRgr30 set InterpAbr = 'xx'"_s << u"Magmatic crystallisation"_s;
    QTest::newRow("code of other case") << u"update IsoRgr30 set MaterialAbr = 'ZR'"_s << u"zircon"_s;
    QTest::newRow("source type") << u"update SourceA set SourceTypeID = 'X' where SourceNum = 1"_s
                                 << u"Article"_s;
}

void TestSummaryReport::missingLookupName()
{
    QFETCH(QString, update);
    QFETCH(QString, name);
    Fixture f;
    f.exec(update);
    // The query's joins would leave such a record out; a typed text reads it.
    QVERIFY(f.typed(u"select * from IsoRgr30\nwhere RecordID = 71001\nORDER by RecordID"_s));
    const ReportDatasets datasets(f.dm);
    TfmReportSummary summary(f.dm);
    summary.loadLookups();
    Device device;
    const Band band = ::recordBand(f, summary, device.writer, 71001);
    const QStringList shown = texts(band);
    QVERIFY2(!shown.contains(name), qPrintable(shown.join(u" | "_s)));
    QStringList names{u"South Africa"_s, u"Uranium-lead"_s, u"zircon"_s, u"Concordia age"_s,
                      u"SHRIMP ion probe"_s, u"Magmatic crystallisation"_s, u"Article"_s, u"Thesis"_s};
    names.removeAll(name);
    for (const QString &other : std::as_const(names))
        QVERIFY2(shown.contains(other), qPrintable(other));
    for (const QString &text : {u"Bushveld Complex"_s, u"2054.4"_s, u"71001"_s, u"Scoates and Friedman 2008"_s})
        QVERIFY2(shown.contains(text), qPrintable(text));
}

void TestSummaryReport::stretchingRegionsPushBelow()
{
    Fixture f;
    Transaction t(f.dm.KVResults);
    for (int i = 1; i <= 12; ++i) {
        f.dm.KVResults.exec(u"insert into SmpReg (RecordID, IsoSystem, SampleNo) values (71003, 'UPb', ?)"_s,
                            {u"GG-%1"_s.arg(i)});
        f.dm.KVResults.exec(u"insert into SourceA (RecordID, SourceTypeID, SourceNum, SourceID) values "
                            u"(71003, 'A', ?, ?)"_s,
                            {i, u"Reference %1, a long citation that takes more than one line of its column "
                                u"in the report"_s.arg(i)});
    }
    f.dm.KVResults.exec(u"update IsoRgr30 set Comment = 'Twelve samples and twelve sources.' "
                        u"where RecordID = 71003"_s);
    t.commit();
    QVERIFY(f.query(1));
    const ReportDatasets datasets(f.dm);
    TfmReportSummary summary(f.dm);
    summary.loadLookups();
    Device device;
    const Band band = ::recordBand(f, summary, device.writer, 71003);

    double lastSource = 0, comments = 0, lastSample = 0, rule = 0;
    for (const BandItem &i : band.items()) {
        if (i.kind == BandItem::Kind::Rule) {
            rule = std::max(rule, i.box.top());
        } else if (i.text == u"Comments"_s) {
            comments = i.box.top();
        } else if (i.text.startsWith(u"GG-"_s)) {
            lastSample = std::max(lastSample, i.box.bottom());
        } else if (i.box.left() >= 91.0 + 23.5 - 1e-9 && i.box.top() > 31.2) {
            lastSource = std::max(lastSource, i.box.bottom());
        }
    }
    // Every citation wraps: more source lines than sources.
    int sourceLines = 0;
    for (const BandItem &i : band.items())
        sourceLines += i.box.left() >= 91.0 + 23.5 - 1e-9 && i.box.top() > 31.2 + 4.8 ? 1 : 0;
    QVERIFY2(sourceLines > 12, qPrintable(QString::number(sourceLines)));
    QVERIFY(comments > 39.7);
    QVERIFY2(comments >= lastSource, qPrintable(u"%1 < %2"_s.arg(comments).arg(lastSource)));
    QVERIFY(lastSample > 50.3);
    QVERIFY(rule > lastSample);
    QCOMPARE(band.height(), rule + 54.2 - 50.3);
    for (const BandItem &i : band.items())
        QVERIFY2(i.box.bottom() <= rule + 1e-9 || i.kind == BandItem::Kind::Rule, qPrintable(i.text));
}

void TestSummaryReport::pageBreaksNeverCutALine_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<int>("count");
    QTest::newRow("comment") << u"comment"_s << u"cw%1"_s << 2400;
    QTest::newRow("samples") << u"samples"_s << u"SMP%1"_s << 130;
    QTest::newRow("sources") << u"sources"_s << u"SRC%1"_s << 90;
}

void TestSummaryReport::pageBreaksNeverCutALine()
{
    QFETCH(QString, region);
    QFETCH(QString, marker);
    QFETCH(int, count);
    Fixture f;
    // Record 71002, between two others, gets a region longer than a page.
    QStringList markers;
    for (int i = 1; i <= count; ++i)
        markers << marker.arg(i, 4, 10, QChar(u'0'));
    {
        Transaction t(f.dm.KVResults);
        if (region == u"comment"_s) {
            f.dm.KVResults.exec(u"update IsoRgr30 set Comment = ? where RecordID = 71002"_s, {markers.join(u' ')});
        } else {
            for (int i = 0; i < count; ++i) {
                if (region == u"samples"_s)
                    f.dm.KVResults.exec(u"insert into SmpReg (RecordID, IsoSystem, SampleNo) values "
                                        u"(71002, 'UPb', ?)"_s,
                                        {markers[i]});
                else
                    f.dm.KVResults.exec(u"insert into SourceA (RecordID, SourceTypeID, SourceNum, SourceID) "
                                        u"values (71002, 'A', ?, ?)"_s,
                                        {i, markers[i] + u" Author, A. N. and Other, B. (1999) A title long "
                                                         u"enough to wrap in its column. J. Geol."_s});
            }
        }
        t.commit();
    }
    QVERIFY(f.query(1));
    int pages = 0;
    const QString path = f.pdf(&pages);
    QString error;
    const QList<QList<test::PdfWord>> words = test::pdfWords(path, &error);
    QVERIFY2(!words.isEmpty(), qPrintable(error));
    QCOMPARE(words.size(), pages);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));

    // Between the header and the footer of its page, each exactly once and in order; the record after
    // the long one follows its last line.
    const double bodyTop = 6.35 + 21.2, bodyBottom = 297 - 6.35 - 13.2;
    const double slack = 0.3; // pdftotext's boxes come from the font's own bounds
    const QSet<QString> isMarker(markers.cbegin(), markers.cend());
    QStringList seen;
    QList<int> pagesOfMarkers;
    bool lastRecordAfter = false;
    for (int p = 0; p < words.size(); ++p) {
        bool pageNumber = false;
        for (int i = 0; i + 1 < words[p].size(); ++i)
            pageNumber = pageNumber || (words[p][i].text == u"Page"_s && words[p][i + 1].text == QString::number(p + 1));
        for (const test::PdfWord &w : words[p]) {
            if (isMarker.contains(w.text)) {
                QVERIFY2(w.top >= bodyTop - slack && w.bottom <= bodyBottom + slack,
                         qPrintable(u"%1 on page %2 at %3..%4 mm"_s.arg(w.text).arg(p + 1).arg(w.top).arg(w.bottom)));
                seen << w.text;
                if (!pagesOfMarkers.contains(p))
                    pagesOfMarkers << p;
            } else if (w.text == u"71003"_s) {
                lastRecordAfter = seen.size() == markers.size();
            }
        }
        QVERIFY2(pageNumber, qPrintable(u"no page number on page %1"_s.arg(p + 1)));
    }
    QCOMPARE(seen, markers);
    QVERIFY(pagesOfMarkers.size() >= 2);
    QVERIFY(lastRecordAfter);
}

void TestSummaryReport::footerNamesDatabaseWithoutPassword_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("hidden");
    QTest::newRow("postgresql") << u"postgresql://geo:s3cret@dbserver:5433/kelvora"_s
                                << u"postgresql://geo@dbserver:5433/kelvora"_s << u"s3cret"_s;
    QTest::newRow("odbc") << u"odbc:DSN=results;UID=geo;PWD=s3cret"_s << u"odbc:DSN=results;UID=geo;PWD=***"_s
                          << u"s3cret"_s;
    QTest::newRow("sqlite file") << u"/data/kelvora/Results30/kelvora.sqlite"_s
                                 << u"/data/kelvora/Results30/kelvora.sqlite"_s << QString();
}

void TestSummaryReport::footerNamesDatabaseWithoutPassword()
{
    QFETCH(QString, location);
    QFETCH(QString, shown);
    QFETCH(QString, hidden);
    ScriptedInteraction ui;
    TdmKVResults dm(ui);
    dm.KVResults.bind(location);
    TfmReportSummary summary(dm);
    Device device;
    const QStringList footer = texts(summary.footerBand(device.writer, 7));
    QVERIFY2(footer.contains(shown), qPrintable(footer.join(u" | "_s)));
    QVERIFY(footer.contains(u"Page 7"_s));
    QVERIFY(footer.contains(u"Kelvora "_s + QStringLiteral(KELVORA_VERSION)));
    if (!hidden.isEmpty())
        QVERIFY(!footer.join(u' ').contains(hidden));
}

void TestSummaryReport::typedTextOnlyReads()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // Re-apply refuses the text, but it stays Query1's; the report must not run it as a write either.
    QVERIFY(!f.typed(u"delete from IsoRgr30"_s));
    QVERIFY_THROWS_EXCEPTION(Error, ReportDatasets datasets(f.dm));
    QVERIFY(!f.dm.Querydm->isOpen());
    QSqlQuery count = f.dm.KVResults.exec(u"select count(*) from IsoRgr30"_s);
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 3);
}

void TestSummaryReport::failedWriteKeepsOldFile()
{
    Fixture f;
    QVERIFY(f.query(1));
    const QString path = f.folders.path() + u"/kept.pdf"_s;
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the report of yesterday");
    }
    // The report's datasets are not open: the report fails before its first page.
    TfmReportSummary summary(f.dm);
    QVERIFY_THROWS_EXCEPTION(Error, report::writePdf(summary, path));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the report of yesterday"));

    const QString nowhere = f.folders.path() + u"/no such folder/summary.pdf"_s;
    const ReportDatasets datasets(f.dm);
    try {
        report::writePdf(summary, nowhere);
        QFAIL("written to a missing folder");
    } catch (const FileError &e) {
        QVERIFY2(e.message().contains(nowhere), qPrintable(e.message()));
    }
}

// Fonts need the window system (offscreen in the tests), so this test runs a QGuiApplication.
QTEST_MAIN(TestSummaryReport)
#include "tst_summary_report.moc"
