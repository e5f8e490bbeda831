using System;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;
using Sga;

namespace Sga.Tests
{
    [TestFixture]
    public class ContinuationTests
    {
        private static readonly SgaClient Client = SgaClient.Shared;

        [Test]
        public async Task SynchronousContinuation_RunsOnThePoolNotOnTheLibrarysThread()
        {
            await Simulator.EnsureLoggedInAsync();
            bool onPool = false;
            var task = Client.GetSelfInfoAsync();
            // ExecuteSynchronously would run on the completing thread if the task let it.
            var after = task.ContinueWith(_ => onPool = Thread.CurrentThread.IsThreadPoolThread,
                                          TaskContinuationOptions.ExecuteSynchronously);
            await Deadline.Within(after);
            Assert.IsTrue(onPool, "the continuation ran on the library's thread");
        }

        [Test]
        public async Task BlockingWaitInsideAContinuation_DoesNotDeadlock()
        {
            await Simulator.EnsureLoggedInAsync();
            var chained = Client.GetSelfInfoAsync().ContinueWith(first =>
            {
                // An application that waits for a second request inside the first one's continuation.
                var second = Client.GetOtherUserInfoAsync("alice@example.com");
                if (!second.Wait(TimeSpan.FromSeconds(30))) throw new TimeoutException("second request");
                return Tuple.Create(first.Result, second.Result);
            }, TaskContinuationOptions.ExecuteSynchronously);
            var both = await Deadline.Within(chained);
            Expect.Succeeded(both.Item1, 5);
            Expect.Succeeded(both.Item2, 4);
        }

        [Test]
        public async Task Await_ContinuesOnThePool()
        {
            await Simulator.EnsureLoggedInAsync();
            await Client.GetSelfInfoAsync().ConfigureAwait(false);
            Assert.IsTrue(Thread.CurrentThread.IsThreadPoolThread);
        }
    }
}
