// One reading of a server address: which home it names, what libpq is given, and a display
// form that holds neither a password nor a control byte, whatever the address tries.
#include <gtest/gtest.h>

#include <string>

#include "data/RdbClient.h"
#include "rdb/client/ServerAddress.h"
#include "rdb/client/Transport.h"

namespace {

using rdb::AddressKind;
using rdb::ReadServerAddress;

constexpr char kSecret[] = "Secret42";

void ExpectRefusedNamingBothForms(const std::string& text) {
    const rdb::ServerAddress a = ReadServerAddress(text);
    EXPECT_EQ(a.kind, AddressKind::Refused) << text;
    EXPECT_NE(a.problem.find("file:PATH"), std::string::npos) << text << ": " << a.problem;
    EXPECT_NE(a.problem.find("postgresql://"), std::string::npos) << text << ": " << a.problem;
    // The desk's library refuses it too, and opens nothing.
    EXPECT_EQ(RDBServerOpen(text.c_str(), "8907"), 0) << text;
    EXPECT_EQ(rdb::LastServerOpenError().nCode, RDB_E_OPEN) << text;
    EXPECT_EQ(std::string(rdb::LastServerOpenError().szMessage), a.problem) << text;
}

TEST(ServerAddress, OnlyTheTwoFormsAreAcceptedAndTheirNeighboursAreRefused) {
    // The retired gateway's forms and other texts that are neither.
    for (const char* text : {"10.0.0.5", "HOST:8907", "db.example.com", "[::1]:8907", "", " file:/x.db",
                             "fil:/x.db", "postgresql:/h/db", "postgresql:h/db", "mysql://h/db",
                             "host=db.example.com dbname=orvanta"})
        ExpectRefusedNamingBothForms(text);
    // A gateway address stays readable in the log; one that may carry a login does not.
    EXPECT_EQ(ReadServerAddress("10.0.0.5:8907").display, "10.0.0.5:8907");
    for (const char* text : {"desk:Secret42@10.0.0.5", "host=h password=Secret42"})
        EXPECT_EQ(ReadServerAddress(text).display.find(kSecret), std::string::npos) << text;

    // file: in any case; without a path it is refused before anything is opened.
    for (const char* text : {"file:/srv/a.db", "File:/srv/a.db", "FILE:/srv/a.db"}) {
        const rdb::ServerAddress a = ReadServerAddress(text);
        EXPECT_EQ(a.kind, AddressKind::File) << text;
        EXPECT_EQ(a.target, "/srv/a.db") << text;
        EXPECT_EQ(a.display, "file:/srv/a.db") << text;
    }
    for (const char* text : {"file:", "File:"}) {
        EXPECT_EQ(ReadServerAddress(text).kind, AddressKind::Refused) << text;
        EXPECT_EQ(RDBServerOpen(text, "8907"), 0) << text;
    }

    // Either scheme in any case; libpq, which knows them in lower case only, gets them so.
    const struct {
        const char* text;
        const char* target;
    } pg[] = {
        {"postgresql://desk@h/db", "postgresql://desk@h/db"},
        {"postgres://desk@h/db", "postgres://desk@h/db"},
        {"POSTGRESQL://desk@h/db", "postgresql://desk@h/db"},
        {"PostgreS://desk@h/db", "postgres://desk@h/db"},
    };
    for (const auto& c : pg) {
        const rdb::ServerAddress a = ReadServerAddress(c.text);
        EXPECT_EQ(a.kind, AddressKind::Postgres) << c.text;
        EXPECT_EQ(a.target, c.target);
        EXPECT_EQ(a.display, "postgresql://desk@h/db") << c.text;
    }
}

TEST(ServerAddress, DisplayNeverHoldsThePasswordHoweverItIsWritten) {
    const struct {
        const char* text;
        const char* display;
    } cases[] = {
        // libpq reads the user information up to the last '@' before the path, '?' included.
        {"postgresql://desk_q:Pw?Secret42@host/db", "postgresql://desk_q@host/db"},
        {"POSTGRESQL://desk_q:Secret42@host:6432/db", "postgresql://desk_q@host:6432/db"},
        {"postgresql://desk_q@host/db?pass%77ord=Secret42", "postgresql://desk_q@host/db"},
        {"postgresql://desk_q@host/db?sslmode=verify-full&password=Secret42&connect_timeout=5", "postgresql://desk_q@host/db"},
        {"postgresql://host/db?user=desk_q&password=Secret42", "postgresql://desk_q@host/db"},
        {"postgresql:///db?host=%2Frun%2Fpostgresql&password=Secret42", "postgresql://%2Frun%2Fpostgresql/db"},
        {"postgresql://?service=orvanta&password=Secret42", "postgresql://localhost?service=orvanta"},
        // A database name that is itself a connection string is not shown.
        {"postgresql://host/?dbname=postgresql://u:Secret42@x/y", "postgresql://host/***"},
    };
    for (const auto& c : cases) {
        const rdb::ServerAddress a = ReadServerAddress(c.text);
        EXPECT_EQ(a.kind, AddressKind::Postgres) << c.text;
        EXPECT_EQ(a.display, c.display) << c.text;
        EXPECT_EQ(a.display.find(kSecret), std::string::npos) << c.text;
    }
}

TEST(ServerAddress, UnreadableAddressIsRefusedWithoutQuotingIt) {
    for (const char* text : {"postgresql://desk:Secret42@db7.example/db%zz", "postgresql://desk:Secret42@[::1/db",
                             "postgresql://desk:Secret42@[]/db", "postgresql://desk@db7.example/db?Secret42",
                             "postgresql://desk@db7.example/db?a=Secret42=b",
                             "postgresql://desk@db7.example/db?nosuch=Secret42", "postgresql://desk:Secret42@db7.example/db%00",
                             "postgresql://desk@db7.example/db?PASSWORD=Secret42"}) {
        const rdb::ServerAddress a = ReadServerAddress(text);
        EXPECT_EQ(a.kind, AddressKind::Refused) << text;
        EXPECT_NE(a.problem.find("cannot be read"), std::string::npos) << text << ": " << a.problem;
        EXPECT_EQ(a.problem.find(kSecret), std::string::npos) << text << ": " << a.problem;
        EXPECT_EQ(a.problem.find("db7"), std::string::npos) << text << ": " << a.problem;
        EXPECT_EQ(a.display.find(kSecret), std::string::npos) << text;
        EXPECT_EQ(RDBServerOpen(text, "8907"), 0) << text;
        EXPECT_EQ(std::string(rdb::LastServerOpenError().szMessage).find(kSecret), std::string::npos) << text;
    }
}

TEST(ServerAddress, ControlBytesAreEscapedInTheDisplay) {
    EXPECT_EQ(ReadServerAddress("file:/tmp/a\x1b[31m\nb.db").display, "file:/tmp/a\\x1b[31m\\x0ab.db");
    EXPECT_EQ(ReadServerAddress("postgresql://de%1Bsk@host/d%0Ab\x7f").display, "postgresql://de\\x1bsk@host/d\\x0ab\\x7f");
    EXPECT_EQ(ReadServerAddress("10.0.0.5\r\n").display, "10.0.0.5\\x0d\\x0a");
    // The reason of a file that cannot be opened names the path the same way.
    EXPECT_EQ(RDBServerOpen("file:/nonexistent-orvanta-dir/\x1b]0;x\a.db", "8907"), 0);
    const std::string why = rdb::LastServerOpenError().szMessage;
    EXPECT_NE(why.find("\\x1b]0;x\\x07.db"), std::string::npos) << why;
    for (const char c : why) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << why;
}

}  // namespace
