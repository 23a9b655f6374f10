/*
 * Turns the source files named on the command line into a GoogleTest filter. selectTestProgram()
 * walks the registered tests, definedIn() compares the file of each with the list, and the names
 * that match become the filter flag.
 */
#include "test_program.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A test's file as the compiler named it: relative to the checkout ("./tests/...")
// where the compiler cache maps it, absolute otherwise.
bool definedIn(const QString &file, const QStringList &sources) {
    for (const QString &source : sources) {
        // The added slash keeps folder names whole: tests/a.cpp matches /src/tests/a.cpp but not
        // /src/mytests/a.cpp.
        if (file == source || file.endsWith(QLatin1Char('/') + source))
            return true;
    }
    return false;
}

}  // namespace

bool selectTestProgram(int argc, char **argv) {
    const QString programFlag = QStringLiteral("--test-program=");
    const QString sourcesFlag = QStringLiteral("--test-sources=");
    QString program;
    QStringList sources;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(programFlag))
            program = argument.mid(programFlag.size());
        else if (argument.startsWith(sourcesFlag))
            sources = argument.mid(sourcesFlag.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    if (!program.isEmpty())
        QCoreApplication::setApplicationName(program);
    if (sources.isEmpty())
        return true;
    // "*" is the flag's default. Any other value was asked for by the caller, and the selection
    // below would overwrite it.
    if (GTEST_FLAG_GET(filter) != "*") {
        std::fprintf(stderr, "--test-sources and --gtest_filter select tests both: give one of them\n");
        return false;
    }
    std::string filter;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite &suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            // Full names are joined with colons, as in "Suite.First:Suite.Second"; parameterized
            // tests bring their prefix and index along.
            const testing::TestInfo &test = *suite.GetTestInfo(j);
            if (definedIn(QString::fromUtf8(test.file()), sources))
                filter += (filter.empty() ? "" : ":") + std::string(suite.name()) + "." + test.name();
        }
    }
    // A mistyped path fails here instead of passing with no test run.
    if (filter.empty()) {
        std::fprintf(stderr, "no test is defined in %s\n", qPrintable(sources.join(QStringLiteral(", "))));
        return false;
    }
    GTEST_FLAG_SET(filter, filter);
    return true;
}
