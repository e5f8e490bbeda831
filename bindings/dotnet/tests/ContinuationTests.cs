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

        // The account answer is held back, so that the continuations below are attached
        // before the outcome arrives and run where the task completes.
        private const string HoldAccountInfo = "{\"path\":\"/openapi/rest/account/info\",\"fault\":\"delay:300\"}";

        [SetUp]
        public void HoldAnswers()
        {
            Simulator.EnsureLoggedInAsync().GetAwaiter().GetResult();
            Simulator.SetFault(HoldAccountInfo);
        }

        [TearDown]
        public void ReleaseAnswers()
        {
            Simulator.SetFault("{\"clear\":true}");
        }

        [Test]
        public async Task SynchronousContinuation_RunsOnThePoolNotOnTheLibrarysThread()
        {
            bool onPool = false;
            var task = Client.GetSelfInfoAsync();
            Assert.IsFalse(task.IsCompleted, "the answer was held back");
            // ExecuteSynchronously would run on the completing thread if the task let it.
            var after = task.ContinueWith(_ => onPool = Thread.CurrentThread.IsThreadPoolThread,
                                          TaskContinuationOptions.ExecuteSynchronously);
            await Deadline.Within(after);
            Expect.Succeeded(task.Result, 5);
            Assert.IsTrue(onPool, "the continuation ran on the library's thread");
        }

        [Test]
        public async Task Await_ContinuesOnThePool()
        {
            var task = Client.GetSelfInfoAsync();
            Assert.IsFalse(task.IsCompleted, "the answer was held back");
            Expect.Succeeded(await task.ConfigureAwait(false), 5);
            Assert.IsTrue(Thread.CurrentThread.IsThreadPoolThread);
        }

        [Test]
        public async Task BlockingWaitInsideAContinuation_DoesNotDeadlock()
        {
            var first = Client.GetSelfInfoAsync();
            Assert.IsFalse(first.IsCompleted, "the answer was held back");
            var chained = first.ContinueWith(done =>
            {
                // An application that waits for a second request inside the first one's continuation.
                var second = Client.GetOtherUserInfoAsync("alice@example.com");
                if (!second.Wait(TimeSpan.FromSeconds(30))) throw new TimeoutException("second request");
                return Tuple.Create(done.Result, second.Result);
            }, TaskContinuationOptions.ExecuteSynchronously);
            var both = await Deadline.Within(chained);
            Expect.Succeeded(both.Item1, 5);
            Expect.Succeeded(both.Item2, 4);
        }
    }
}
