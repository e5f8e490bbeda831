using System;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Sga;
using Xunit;

namespace Sga.Tests
{
    [Collection("sim")]
    public class TransferTests : IDisposable
    {
        private readonly Simulator sim;
        private SgaClient Client => sim.Client;

        public TransferTests(Simulator sim) { this.sim = sim; }

        public void Dispose() => sim.ClearFaults();

        private void SlowDownloads() => sim.SetFault("{\"path\":\"/files/*\",\"fault\":\"drip:100000\"}");

        private string Target(string name) => Path.Combine(sim.WorkDir, name);

        private static void OnlyItsOwn(ProgressLog log, long size)
        {
            Assert.NotEmpty(log.Reports);
            Assert.All(log.Reports, r => Assert.True(r.TotalBytes == 0 || r.TotalBytes == size,
                                                     "a report of another transfer: total " + r.TotalBytes));
            Assert.All(log.Reports, r => Assert.True(r.ReceivedBytes <= size));
        }

        [Fact]
        public async Task TwoDownloadsOneCancelled_TheOtherCompletesWholeAndEachSeesOnlyItsOwnProgress()
        {
            string first = await sim.StoredDocumentUrl("first.pdf", 150000, (byte)'a');
            string second = await sim.StoredDocumentUrl("second.pdf", 40000, (byte)'b');
            SlowDownloads();
            var firstProgress = new ProgressLog();
            var secondProgress = new ProgressLog();
            using (var cancel = new CancellationTokenSource())
            {
                Task<SgaResult> cancelled = Client.DownloadFileAsync(first, Target("first.pdf"), firstProgress, cancel.Token);
                Task<SgaResult> other = Client.DownloadFileAsync(second, Target("second.pdf"), secondProgress);
                await Deadline.Within(firstProgress.FirstReport);
                cancel.Cancel();
                await Deadline.Cancelled(cancelled);
                Expect.Succeeded(await Deadline.Within(other), SgaEvent.DownloadFile);
            }
            Assert.Equal(Enumerable.Repeat((byte)'b', 40000), File.ReadAllBytes(Target("second.pdf")));
            OnlyItsOwn(firstProgress, 150000);
            OnlyItsOwn(secondProgress, 40000);
            Assert.Equal(40000.0, secondProgress.Reports.Max(r => r.ReceivedBytes));
            Assert.True(firstProgress.Reports.Max(r => r.ReceivedBytes) < 150000, "the cancelled download stopped early");
        }

        [Fact]
        public async Task TransferCancelledWhileWaitingForItsTurn_NeverStartsAndTheRunningOneCompletes()
        {
            string url = await sim.StoredDocumentUrl("waiting.pdf", 60000, (byte)'w');
            SlowDownloads();
            var runningProgress = new ProgressLog();
            Task<SgaResult> running = Client.DownloadFileAsync(url, Target("running.pdf"), runningProgress);
            await Deadline.Within(runningProgress.FirstReport);
            using (var cancel = new CancellationTokenSource())
            {
                Task<SgaResult> waiting = Client.DownloadFileAsync(url, Target("never.pdf"), null, cancel.Token);
                cancel.Cancel();
                await Deadline.Cancelled(waiting);
            }
            Expect.Succeeded(await Deadline.Within(running), SgaEvent.DownloadFile);
            Assert.Equal(60000, new FileInfo(Target("running.pdf")).Length);
            Assert.False(File.Exists(Target("never.pdf")));
        }

        [Fact]
        public async Task TokenCancelledBeforeTheCall_MakesNoRequest()
        {
            using (var cancel = new CancellationTokenSource())
            {
                cancel.Cancel();
                await Deadline.Cancelled(Client.DownloadFileAsync(sim.Url + "/sim/status", Target("never.bin"), null, cancel.Token));
                await Deadline.Cancelled(Client.GetSelfInfoAsync(cancel.Token));
            }
            Assert.False(File.Exists(Target("never.bin")));
        }

        [Fact]
        public async Task CancellingAfterTheOutcome_LeavesNoStopForTheNextTransfer()
        {
            string url = await sim.StoredDocumentUrl("after.pdf", 1000, (byte)'f');
            using (var cancel = new CancellationTokenSource())
            {
                Expect.Succeeded(await Deadline.Within(Client.DownloadFileAsync(url, Target("first.bin"), null, cancel.Token)),
                                 SgaEvent.DownloadFile);
                cancel.Cancel();
            }
            Expect.Succeeded(await Deadline.Within(Client.DownloadFileAsync(url, Target("second.bin"))), SgaEvent.DownloadFile);
        }

        [Fact]
        public async Task ParallelTransfers_RunSideBySide()
        {
            string url = await sim.StoredDocumentUrl("parallel.pdf", 30000, (byte)'p');
            SlowDownloads();
            using (var parallel = new SgaClient(new SgaClientOptions { ParallelTransfers = true }))
            {
                var logs = new[] { new ProgressLog(), new ProgressLog() };
                var both = logs.Select((log, i) => parallel.DownloadFileAsync(url, Target("parallel" + i + ".pdf"), log)).ToArray();
                // Both report before either is done: they run at once.
                await Deadline.Within(Task.WhenAll(logs.Select(l => l.FirstReport)));
                Assert.False(both.Any(t => t.IsCompleted), "one transfer waited for the other");
                foreach (Task<SgaResult> t in both) Expect.Succeeded(await Deadline.Within(t), SgaEvent.DownloadFile);
            }
        }
    }
}
