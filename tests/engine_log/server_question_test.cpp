// A server question's requests and replies, on a clock the test moves.
#include "engine_log/server_question.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_log/log_console.h"

namespace q3al {
namespace {

using std::chrono::milliseconds;

// When the requests of a question go, as the asking loop sends them, for a server that never
// answers: the loop wakes after each wait, and sends whatever is due then. `lag` is how late each
// wake-up comes.
std::vector<long> send_times(milliseconds patience, milliseconds lag) {
    const server_asking::time_point start{};
    server_asking asking(server_question::status, "c", start, patience);
    std::vector<long> sent;
    server_asking::time_point now = start;
    while (!asking.over(now) && sent.size() < 100) {
        if (asking.send_due(now)) {
            sent.push_back(static_cast<long>((now - start) / milliseconds(1)));
            asking.sent(now);
        }
        const milliseconds wait = asking.wait(now);
        EXPECT_GT(wait.count(), 0) << "a wait of nothing would spin";
        now += wait + lag;
    }
    EXPECT_EQ(asking.wait(now), milliseconds::zero());
    EXPECT_FALSE(asking.send_due(now));
    return sent;
}

// Every half second until the deadline, never after it, and never two within half a second, even
// when the thread wakes late.
TEST(ServerAsking, TheRequestGoesAgainEveryHalfSecondUntilTheDeadline) {
    struct schedule {
        milliseconds patience;
        milliseconds lag;
        std::vector<long> sent;
    };
    const std::vector<schedule> cases = {
        {milliseconds(1800), milliseconds(0), {0, 500, 1000, 1500}},
        {milliseconds(1500), milliseconds(0), {0, 500, 1000}},
        {milliseconds(400), milliseconds(0), {0}},
        {milliseconds(1800), milliseconds(120), {0, 620, 1240}},
    };
    for (const schedule& c : cases) {
        EXPECT_EQ(send_times(c.patience, c.lag), c.sent)
            << c.patience.count() << " ms, waking " << c.lag.count() << " ms late";
    }
}

TEST(ServerAsking, TheRequestCarriesTheChallenge) {
    const server_asking::time_point now{};
    EXPECT_EQ(server_asking(server_question::status, "q3al7", now, milliseconds(100)).request(),
              std::string(STATUS_REQUEST) + " q3al7\n");
    EXPECT_EQ(server_asking(server_question::info, "q3al8", now, milliseconds(100)).request(),
              std::string(INFO_REQUEST) + " q3al8\n");
}

// The reply to the question asked counts: a reply that repeats another question's challenge is
// an answer to that one, and the other question's reply, a cut one or no reply at all is none.
TEST(ServerAsking, OnlyTheQuestionsOwnReplyCounts) {
    const std::string status(STATUS_REPLY_HEADER);
    const std::string info(INFO_REPLY_HEADER);
    struct reply_case {
        server_question question;
        std::string datagram;
        bool counts;
    };
    const std::vector<reply_case> cases = {
        {server_question::status, status + "\\mapname\\ra3map1\\arena0\\Yard\n0 0 \"A\"\n", true},
        {server_question::status, status + "\\challenge\\q3al5\\mapname\\ra3map1\n", true},
        {server_question::status, status + "\\mapname\\ra3map1\\challenge\\q3al4\n", false},
        {server_question::info, info + "\\challenge\\q3al5\\game\\arena", true},
        {server_question::info, info + "\\challenge\\q3al\\game\\arena", false},
        {server_question::status, info + "\\challenge\\q3al5\\game\\arena", false},
        {server_question::info, status + "\\challenge\\q3al5\\mapname\\ra3map1\n", false},
        {server_question::status, status + "no info string\n", false},
        {server_question::status, "\xff\xff\xff\xffprint\nserver is full\n", false},
        {server_question::status,
         status + "\\mapname\\" + std::string(MAX_STATUS_REPLY, 'x') + "\n", false},
    };
    for (const reply_case& c : cases) {
        const server_asking asking(c.question, "q3al5", {}, milliseconds(100));
        EXPECT_EQ(asking.answered_by(c.datagram), c.counts) << c.datagram.substr(4, 60);
    }
}

}  // namespace
}  // namespace q3al
