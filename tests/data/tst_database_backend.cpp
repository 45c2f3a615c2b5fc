// SPDX-License-Identifier: GPL-3.0-or-later
// What each back end decides from a location string or an engine's error alone: which engine, what
// messages show of the location, which files hold it, and the codes the post-error handlers switch on.
#include "core/errors.h"
#include "data/database_backend.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace kv;

Q_DECLARE_METATYPE(kv::Backend)

class TestDatabaseBackend : public QObject
{
    Q_OBJECT

private slots:
    void locations_data();
    void locations();
    void errorCodes_data();
    void errorCodes();
};

void TestDatabaseBackend::locations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("described");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("postgresql, password hidden")
        << u"postgresql://geo:s3cret@dbserver:5433/kelvora"_s << Backend::PostgreSQL
        << u"postgresql://geo@dbserver:5433/kelvora"_s << QStringList();
    QTest::newRow("postgres, upper case") << u"POSTGRES://dbserver/kelvora"_s << Backend::PostgreSQL
                                          << u"postgres://dbserver/kelvora"_s << QStringList();
    QTest::newRow("odbc, braced password") << u"odbc:DRIVER={MDB};DBQ=/d/kv.mdb;PWD={a;b};UID=geo"_s
                                           << Backend::ODBC << u"odbc:DRIVER={MDB};DBQ=/d/kv.mdb;PWD=***;UID=geo"_s
                                           << QStringList();
    QTest::newRow("odbc, plain password")
        << u"ODBC:DSN=kv;password=pw"_s << Backend::ODBC << u"ODBC:DSN=kv;password=***"_s << QStringList();
    QTest::newRow("sqlite file") << u"/srv/kv/results.sqlite"_s << Backend::SQLite << u"/srv/kv/results.sqlite"_s
                                 << QStringList{u"/srv/kv/results.sqlite"_s, u"/srv/kv/results.sqlite-wal"_s,
                                                u"/srv/kv/results.sqlite-shm"_s};
    QTest::newRow("sqlite folder") << u"/srv/kv/Results30/"_s << Backend::SQLite
                                   << u"/srv/kv/Results30/kelvora.sqlite"_s
                                   << QStringList{u"/srv/kv/Results30/kelvora.sqlite"_s,
                                                  u"/srv/kv/Results30/kelvora.sqlite-wal"_s,
                                                  u"/srv/kv/Results30/kelvora.sqlite-shm"_s};
}

void TestDatabaseBackend::locations()
{
    QFETCH(QString, location);
    QFETCH(Backend, backend);
    QFETCH(QString, described);
    QFETCH(QStringList, files);
    const DatabaseBackend &engine = DatabaseBackend::forLocation(location);
    QCOMPARE(engine.kind(), backend);
    QCOMPARE(&DatabaseBackend::of(backend), &engine);
    QCOMPARE(engine.describe(location), described);
    QCOMPARE(engine.databaseFiles(location), files);
}

void TestDatabaseBackend::errorCodes_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("native");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("snapshotConflict");

    const Backend sqlite = Backend::SQLite;
    const Backend pg = Backend::PostgreSQL;
    QTest::newRow("sqlite unique") << sqlite << u"2067"_s << u"UNIQUE constraint failed: Country.CountryAbr"_s
                                   << int(KeyViolation) << false;
    QTest::newRow("sqlite primary key") << sqlite << u"1555"_s << u"constraint failed"_s << int(KeyViolation)
                                        << false;
    QTest::newRow("sqlite not null") << sqlite << u"1299"_s << u"NOT NULL constraint failed: Suite.UnitName"_s
                                     << int(RequiredFieldMissing) << false;
    QTest::newRow("sqlite foreign key") << sqlite << u"787"_s << u"FOREIGN KEY constraint failed"_s
                                        << int(ForeignKeyError) << false;
    QTest::newRow("sqlite check") << sqlite << u"275"_s << u"CHECK constraint failed"_s << int(IntegrityError)
                                  << false;
    QTest::newRow("sqlite plain constraint, text says unique")
        << sqlite << u"19"_s << u"column CountryAbr is not UNIQUE"_s << int(KeyViolation) << false;
    QTest::newRow("sqlite no such table") << sqlite << u"1"_s << u"no such table: Country"_s << 0 << false;
    QTest::newRow("sqlite busy") << sqlite << u"5"_s << u"database is locked"_s << 0 << true;
    QTest::newRow("sqlite busy snapshot") << sqlite << u"517"_s << u"database is locked"_s << 0 << true;
    QTest::newRow("sqlite locked") << sqlite << u"6"_s << u"database table is locked"_s << 0 << true;
    QTest::newRow("pg unique") << pg << u"23505"_s << u"duplicate key value violates unique constraint"_s
                               << int(KeyViolation) << false;
    QTest::newRow("pg not null") << pg << u"23502"_s << u"null value in column violates not-null constraint"_s
                                 << int(RequiredFieldMissing) << false;
    QTest::newRow("pg foreign key") << pg << u"23503"_s << u"insert violates foreign key constraint"_s
                                    << int(ForeignKeyError) << false;
    QTest::newRow("pg details exist") << pg << u"23503"_s << u"Key (RecordID)=(5) is still referenced from table"_s
                                      << int(DetailsExist) << false;
    QTest::newRow("pg check") << pg << u"23514"_s << u"violates check constraint"_s << int(IntegrityError) << false;
    QTest::newRow("pg undefined table") << pg << u"42P01"_s << u"relation does not exist"_s << 0 << false;
    QTest::newRow("pg serialization failure is not cured by releasing readers")
        << pg << u"40001"_s << u"could not serialize access"_s << 0 << false;
}

void TestDatabaseBackend::errorCodes()
{
    QFETCH(Backend, backend);
    QFETCH(QString, native);
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(bool, snapshotConflict);
    const DatabaseBackend &engine = DatabaseBackend::of(backend);
    QCOMPARE(engine.errorCode(native, text), code);
    QCOMPARE(engine.isSnapshotConflict(native), snapshotConflict);
}

QTEST_GUILESS_MAIN(TestDatabaseBackend)
#include "tst_database_backend.moc"
