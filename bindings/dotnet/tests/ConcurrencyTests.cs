using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Sga;
using Xunit;

namespace Sga.Tests
{
    [Collection("sim")]
    public class ConcurrencyTests
    {
        private readonly Simulator sim;
        private SgaClient Client => sim.Client;

        public ConcurrencyTests(Simulator sim) { this.sim = sim; }

        private static void ExpectOwnAnswer(string email, SgaResult result)
        {
            Assert.Equal(SgaEvent.UserInfo, result.Event);
            Assert.Equal(0, result.TransportCode);
            if (result.PlatformCode.GetValueOrDefault() == 0)
            {
                var account = (IDictionary<string, object?>)result.Member("account")!;
                Assert.Equal(email, account["email"]);
            }
            else
            {
                // The simulator names the address it did not find.
                Assert.Equal(1007, result.PlatformCode);
                Assert.Equal("no account with the e-mail address " + email, result.Message);
            }
        }

        [Fact]
        public async Task HundredLookupsFromEightThreads_EachGetsItsOwnAnswer()
        {
            await sim.EnsureLoggedInAsync();
            var emails = Enumerable.Range(0, 98).Select(i => "user" + i + "@example.com").ToList();
            emails.Add("alice@example.com");
            emails.Add("bob@example.com");
            var tasks = new Task<SgaResult>[emails.Count];
            using (var start = new Barrier(8))
            {
                var threads = Enumerable.Range(0, 8).Select(t => new Thread(() =>
                {
                    start.SignalAndWait();
                    for (int i = t; i < emails.Count; i += 8) tasks[i] = Client.GetUserInfoAsync(emails[i]);
                })).ToList();
                threads.ForEach(th => th.Start());
                threads.ForEach(th => th.Join());
            }
            await Deadline.Within(Task.WhenAll(tasks), TimeSpan.FromSeconds(60));
            for (int i = 0; i < emails.Count; ++i) ExpectOwnAnswer(emails[i], tasks[i].Result);
            Assert.Equal(0, tasks[98].Result.PlatformCode);
            Assert.Equal(0, tasks[99].Result.PlatformCode);
        }

        [Fact]
        public async Task GarbageCollectionWithRequestsInFlight_EveryTaskCompletes()
        {
            await sim.EnsureLoggedInAsync();
            var emails = Enumerable.Range(0, 16).Select(i => "gc" + i + "@example.com").ToList();
            var tasks = emails.Select(e => Client.GetUserInfoAsync(e)).ToList();
            Task all = Task.WhenAll(tasks);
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

        [Fact]
        public async Task SequentialRequests_ReuseTheirSlot()
        {
            await sim.EnsureLoggedInAsync();
            Expect.Succeeded(await Deadline.Within(Client.GetSelfInfoAsync()), SgaEvent.SelfInfo);
            int slots = CallbackSlots.SlotCount;
            for (int i = 0; i < 10; ++i) Expect.Succeeded(await Deadline.Within(Client.GetSelfInfoAsync()), SgaEvent.SelfInfo);
            Assert.Equal(slots, CallbackSlots.SlotCount);
        }
    }
}
