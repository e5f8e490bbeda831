using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;
using Sga;

namespace Sga.Tests
{
    [TestFixture]
    public class ConcurrencyTests
    {
        private static readonly SgaClient Client = SgaClient.Shared;

        private static void ExpectOwnAnswer(string email, SgaResult result)
        {
            Assert.AreEqual(4, result.EventNumber, email + ": " + result);
            Assert.AreEqual(0, result.ErrorCode, email + ": " + result);
            if (result.AnswerErrorCode == 0)
            {
                var account = (IDictionary<string, object>)result.Member("account");
                Assert.AreEqual(email, account["email"], "answer of another request");
            }
            else
            {
                // The simulator names the address it did not find.
                Assert.AreEqual(1007, result.AnswerErrorCode, email + ": " + result);
                Assert.AreEqual("no account with the e-mail address " + email, result.Message,
                                "answer of another request");
            }
        }

        [Test]
        public async Task HundredOtherUserLookupsFromEightThreads_EachGetsItsOwnAnswer()
        {
            await Simulator.EnsureLoggedInAsync();
            var emails = Enumerable.Range(0, 98).Select(i => "user" + i + "@example.com").ToList();
            emails.Add("alice@example.com");
            emails.Add("bob@example.com");
            var tasks = new Task<SgaResult>[emails.Count];
            using (var start = new Barrier(8))
            {
                var threads = Enumerable.Range(0, 8).Select(t => new Thread(() =>
                {
                    start.SignalAndWait();
                    for (int i = t; i < emails.Count; i += 8) tasks[i] = Client.GetOtherUserInfoAsync(emails[i]);
                })).ToList();
                threads.ForEach(th => th.Start());
                threads.ForEach(th => th.Join());
            }
            await Deadline.Within(Task.WhenAll(tasks), TimeSpan.FromSeconds(60));
            for (int i = 0; i < emails.Count; ++i) ExpectOwnAnswer(emails[i], tasks[i].Result);
            Assert.AreEqual(0, tasks[98].Result.AnswerErrorCode, "alice has an account");
            Assert.AreEqual(0, tasks[99].Result.AnswerErrorCode, "bob has an account");
        }

        [Test]
        public async Task GarbageCollectionWithRequestsInFlight_EveryTaskCompletes()
        {
            await Simulator.EnsureLoggedInAsync();
            var emails = Enumerable.Range(0, 40).Select(i => "gc" + i + "@example.com").ToList();
            var tasks = emails.Select(e => Client.GetOtherUserInfoAsync(e)).ToList();
            var all = Task.WhenAll(tasks);
            var clock = Stopwatch.StartNew();
            while (!all.IsCompleted && clock.Elapsed < Deadline.Default)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
                await Task.WhenAny(all, Task.Delay(20));
            }
            await Deadline.Within(all);
            for (int i = 0; i < emails.Count; ++i) ExpectOwnAnswer(emails[i], tasks[i].Result);
        }

        [Test]
        public async Task SequentialRequests_ReuseTheirSlot()
        {
            await Simulator.EnsureLoggedInAsync();
            Expect.Succeeded(await Deadline.Within(Client.GetSelfInfoAsync()), 5);
            int slots = CallbackSlots.SlotCount;
            for (int i = 0; i < 10; ++i) Expect.Succeeded(await Deadline.Within(Client.GetSelfInfoAsync()), 5);
            Assert.AreEqual(slots, CallbackSlots.SlotCount);
        }
    }
}
