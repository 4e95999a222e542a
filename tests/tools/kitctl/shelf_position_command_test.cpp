/*
 * Checks the shelf's placement arithmetic by running `kitctl shelf` with a subcommand and one JSON
 * argument, with no database involved. A shared helper starts the process and parses both output
 * streams, as results are expected on standard output and errors on standard error. One test
 * compares whole answers for sound input, the other expects malformed input to give a nonzero exit
 * code and an error of kind invalidInput. Every case is a process of its own, so their order does
 * not matter.
 */
#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

struct ShelfArithmeticRun
{
    int status = -1;
    json out;
    /// The error report, printed to standard error.
    json error;
};

ShelfArithmeticRun runShelfArithmetic(const QString &subcommand, const json &input)
{
    QProcess process;
    process.start(test::kitctlPath(),
                  {QStringLiteral("shelf"), subcommand, QString::fromStdString(input.dump())});
    EXPECT_TRUE(process.waitForFinished(60000));
    // Both streams are parsed without exceptions. The stream that stays empty, such as standard
    // error after a success, becomes a discarded value.
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            json::parse(process.readAllStandardError().toStdString(), nullptr, false)};
}

TEST(ShelfPositionCommand, AnswersTheArithmeticInYUpPoints)
{
    // x, y, width and height with y growing upwards: the right edge is at 1540 and the bottom at
    // 50.
    const json visible = json::array({100, 50, 1440, 875});
    struct Case
    {
        const char *subcommand;
        json input;
        json expected;
    };
    // Without an anchor the panel sits 14 from the right edge, 1540 - 232 - 14 = 1294, and is
    // centred, 50 + (875 - 300) / 2 = 337.5. A fraction of -0.2 would put it below the frame, so y
    // stops at 50. The snapped frame has its middle at 820, exactly halfway, and goes left; its
    // fraction is (550 - 50) / 875. A frame of width 0 has no zone, and a panel taller than the
    // frame starts at the bottom.
    const Case cases[] = {
        {"place", {{"size", {232, 300}}, {"visibleFrame", visible}}, {{"frame", {1294, 337.5, 232, 300}}}},
        {"place",
         {{"size", {232, 300}}, {"visibleFrame", visible}, {"anchor", {{"edge", "left"}, {"verticalFraction", -0.2}}}},
         {{"frame", {114, 50, 232, 300}}}},
        {"snap",
         {{"frame", {704, 400, 232, 300}}, {"visibleFrame", visible}},
         {{"frame", {114, 400, 232, 300}}, {"anchor", {{"edge", "left"}, {"verticalFraction", 500.0 / 875}}}}},
        {"zone", {{"visibleFrame", {0, 0, 20, 875}}}, {{"zone", {0, 377.5, 20, 120}}}},
        {"zone", {{"visibleFrame", {0, 0, 0, 875}}}, {{"zone", nullptr}}},
        {"size", {{"fileRows", 3}}, {{"size", {232, 200}}}},
        {"origin", {{"size", {232, 1000}}, {"visibleFrame", visible}}, {{"origin", {1294, 50}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.subcommand) + " " + c.input.dump());
        const ShelfArithmeticRun run = runShelfArithmetic(QString::fromLatin1(c.subcommand), c.input);
        EXPECT_EQ(run.status, 0);
        // json compares integers and floating-point numbers by value, so 1294 matches 1294.0.
        EXPECT_EQ(run.out, c.expected);
    }
}

TEST(ShelfPositionCommand, RefusesMalformedInput)
{
    // In order: a size with one number, a negative width, an edge other than left or right, and
    // text in place of a number.
    const json cases[] = {
        {{"size", {232}}, {"visibleFrame", {0, 0, 10, 10}}},
        {{"size", {232, 300}}, {"visibleFrame", {0, 0, -10, 10}}},
        {{"size", {232, 300}}, {"visibleFrame", {0, 0, 10, 10}}, {"anchor", {{"edge", "top"}}}},
        {{"size", {232, "tall"}}, {"visibleFrame", {0, 0, 10, 10}}},
    };
    for (const json &input : cases) {
        SCOPED_TRACE(input.dump());
        const ShelfArithmeticRun run = runShelfArithmetic(QStringLiteral("place"), input);
        EXPECT_NE(run.status, 0);
        ASSERT_TRUE(run.error.is_object());
        EXPECT_EQ(run.error["error"]["kind"], "invalidInput");
    }
}

} // namespace
} // namespace zelvo
