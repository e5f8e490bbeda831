// The stop request as generations: one stop reaches every transfer in flight
// when it was made, however they end, and none handed over after it was
// acted on.
#include <gtest/gtest.h>

#include "transport/transfer_stop.h"

namespace {

TEST(TransferStop, OneStopStopsEveryTransferInFlightWhicheverEndsFirst) {
    sga::TransferStop stop;
    const auto first = stop.Sample();
    const auto second = stop.Sample();
    stop.Request(1);
    EXPECT_EQ(stop.Value(), 1);
    EXPECT_TRUE(stop.Applies(first));
    EXPECT_TRUE(stop.Applies(second));
    // The first to end acts on the stop; the other is still stopped by it.
    EXPECT_TRUE(stop.Acknowledge(first));
    EXPECT_EQ(stop.Value(), 0);
    EXPECT_TRUE(stop.Applies(second));
    EXPECT_TRUE(stop.Acknowledge(second));
    // Handed over after the stop was acted on: goes on.
    const auto later = stop.Sample();
    EXPECT_FALSE(stop.Applies(later));
    EXPECT_FALSE(stop.Acknowledge(later));
}

TEST(TransferStop, StopMadeWhileNothingRunsStopsTheNextTransferOnly) {
    sga::TransferStop stop;
    stop.Request(7);
    EXPECT_EQ(stop.Value(), 7);
    const auto next = stop.Sample();
    EXPECT_TRUE(stop.Applies(next));
    EXPECT_TRUE(stop.Acknowledge(next));
    EXPECT_FALSE(stop.Applies(stop.Sample()));
}

TEST(TransferStop, ZeroWithdrawsAStopNoTransferHasActedOn) {
    sga::TransferStop stop;
    const auto running = stop.Sample();
    stop.Request(1);
    stop.Request(0);
    EXPECT_EQ(stop.Value(), 0);
    EXPECT_FALSE(stop.Applies(running));
    EXPECT_FALSE(stop.Acknowledge(running));
    // A later stop stops the transfer that was running all along.
    stop.Request(2);
    EXPECT_TRUE(stop.Applies(running));
    EXPECT_EQ(stop.Value(), 2);
}

TEST(TransferStop, ATransferThatEndsWithoutBeingStoppedClearsNothing) {
    sga::TransferStop stop;
    const auto finished = stop.Sample();
    EXPECT_FALSE(stop.Acknowledge(finished));
    const auto running = stop.Sample();
    stop.Request(1);
    // One that had ended before the stop was made is not involved.
    EXPECT_TRUE(stop.Applies(running));
    EXPECT_EQ(stop.Value(), 1);
}

}  // namespace
