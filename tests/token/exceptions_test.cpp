/*
 * Checks libapdu's raise and trace hooks and how its two exception kinds relate. ExternalRaise
 * builds a card exception that records the code, the line and a source path narrowed from a wide
 * string to bytes. A bridge record raised with CAException::RaiseAnError is not caught as an
 * IException. A card exception thrown by Raise is also caught as a CAException that names the
 * calling file. ExternalTrace is checked only to leave the scope messages as they were.
 */
#include <gtest/gtest.h>

#include "libapdu.h"

using namespace libapdu;

TEST(Exceptions, RaiseHookKeepsCodeAndNarrowsTheSourcePath) {
    try {
        ExternalRaise(0xFACE, std::wstring(L"dir/\u0141x.cpp"), 42);
        FAIL() << "the hook returned";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), 0xFACE);
        // A reference dynamic_cast throws std::bad_cast when the object is not a CAException, and
        // gtest then fails the test.
        const auto& record = dynamic_cast<const CAException&>(e);
        EXPECT_EQ(record.m_code, 0xFACE);
        EXPECT_EQ(record.m_line, 42u);
        // U+0141 keeps only its low byte, 0x41.
        EXPECT_EQ(record.m_file, "dir/Ax.cpp");
    }
}

TEST(Exceptions, BridgeRecordIsNoCardException) {
    bool caughtAsCard = false;
    bool caughtAsRecord = false;
    try {
        // Had this inner handler caught the record, it would be an IException too, and the test
        // forbids that.
        try {
            CAException::RaiseAnError(0x80070490LL, "module.cpp", "Dec 21 2020", 7);
        } catch (const IException&) {
            caughtAsCard = true;
        }
    } catch (const CAException& e) {
        caughtAsRecord = true;
        EXPECT_EQ(e.m_code, 0x80070490LL);
        EXPECT_EQ(e.m_date, "Dec 21 2020");
    }
    EXPECT_FALSE(caughtAsCard);
    EXPECT_TRUE(caughtAsRecord);
}

TEST(Exceptions, CardExceptionIsAlsoCaughtAsBridgeRecord) {
    try {
        Raise(0x6A82);
    } catch (const CAException& e) {
        EXPECT_EQ(e.m_code, 0x6A82);
        EXPECT_NE(e.m_file.find("exceptions_test.cpp"), std::string::npos);
        return;
    }
    FAIL();
}

TEST(Exceptions, TraceHookDoesNothing) {
    ExternalTrace(CTraceScope::enter_msg, 1, CTraceScope::exit_msg);
    EXPECT_EQ(CTraceScope::enter_msg, L"Scope enter: ");
    EXPECT_EQ(CTraceScope::exit_msg, L"Scope exit: ");
}
