using System;
using System.Threading;
using System.Threading.Tasks;
using Sga;
using Xunit;

namespace Sga.Tests
{
    [Collection("sim")]
    public class ContinuationTests : IDisposable
    {
        // The account answer is held back, so that the continuations below are attached
        // before the outcome arrives and run where the task completes.
        private const string HoldAccountInfo = "{\"path\":\"/openapi/rest/account/info\",\"fault\":\"delay:300\"}";
        private readonly Simulator sim;
        private SgaClient Client => sim.Client;

        public ContinuationTests(Simulator sim)
        {
            this.sim = sim;
            sim.EnsureLoggedInAsync().GetAwaiter().GetResult();
            sim.SetFault(HoldAccountInfo);
        }

        public void Dispose() => sim.ClearFaults();

        [Fact]
        public async Task SynchronousContinuation_RunsOnThePoolNotOnTheLibrarysThread()
        {
            bool onPool = false;
            Task<SgaResult> task = Client.GetSelfInfoAsync();
            Assert.False(task.IsCompleted, "the answer was held back");
            // ExecuteSynchronously would run on the completing thread if the task let it.
            Task after = task.ContinueWith(_ => onPool = Thread.CurrentThread.IsThreadPoolThread,
                                           TaskContinuationOptions.ExecuteSynchronously);
            await Deadline.Within(after);
            Expect.Succeeded(task.Result, SgaEvent.SelfInfo);
            Assert.True(onPool, "the continuation ran on the library's thread");
        }

        [Fact]
        public async Task BlockingWaitInsideAContinuation_DoesNotDeadlock()
        {
            Task<SgaResult> first = Client.GetSelfInfoAsync();
            Assert.False(first.IsCompleted, "the answer was held back");
            Task<Tuple<SgaResult, SgaResult>> chained = first.ContinueWith(done =>
            {
                // An application that waits for a second request inside the first one's continuation.
                Task<SgaResult> second = Client.GetUserInfoAsync("alice@example.com");
                if (!second.Wait(TimeSpan.FromSeconds(30))) throw new TimeoutException("second request");
                return Tuple.Create(done.Result, second.Result);
            }, TaskContinuationOptions.ExecuteSynchronously);
            var both = await Deadline.Within(chained);
            Expect.Succeeded(both.Item1, SgaEvent.SelfInfo);
            Expect.Succeeded(both.Item2, SgaEvent.UserInfo);
        }

        [Fact]
        public async Task CancelledLookup_IsCancelledAtOnceAndItsLateAnswerReachesNoOtherCall()
        {
            using (var cancel = new CancellationTokenSource())
            {
                Task<SgaResult> held = Client.GetSelfInfoAsync(cancel.Token);
                cancel.Cancel();
                await Deadline.Cancelled(held);
            }
            // The next calls reuse the slot once its late outcome has come: each gets its own.
            for (int i = 0; i < 3; ++i)
            {
                SgaResult other = await Deadline.Within(Client.GetUserInfoAsync("bob@example.com"));
                Expect.Succeeded(other, SgaEvent.UserInfo);
            }
        }
    }
}
