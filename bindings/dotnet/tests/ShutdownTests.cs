using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Sga;
using Xunit;

namespace Sga.Tests
{
    [Collection("sim")]
    public class ShutdownTests : IDisposable
    {
        private const string HoldLookups = "{\"path\":\"/openapi/rest/account/otherinfo\",\"fault\":\"delay:400\"}";
        private readonly Simulator sim;

        public ShutdownTests(Simulator sim)
        {
            this.sim = sim;
            sim.EnsureLoggedInAsync().GetAwaiter().GetResult();
        }

        public void Dispose() => sim.ClearFaults();

        [Fact]
        public async Task Shutdown_WaitsForOutstandingCallsThenRefusesNewOnes()
        {
            sim.SetFault(HoldLookups);
            var client = new SgaClient();
            var lookups = Enumerable.Range(0, 5).Select(i => client.GetUserInfoAsync("bob@example.com")).ToArray();
            await Deadline.Within(client.ShutdownAsync(TimeSpan.FromSeconds(20)));
            Assert.All(lookups, t => Expect.Succeeded(t.Result, SgaEvent.UserInfo));
            Assert.Throws<ObjectDisposedException>(() => { Task<SgaResult> refused = client.GetSelfInfoAsync(); });
            Assert.Throws<ObjectDisposedException>(() => client.IsLoggedIn);
        }

        [Fact]
        public async Task ShutdownPastItsTimeout_CancelsWhatIsLeft()
        {
            sim.SetFault(HoldLookups);
            var client = new SgaClient();
            Task<SgaResult> lookup = client.GetUserInfoAsync("bob@example.com");
            await Deadline.Within(client.ShutdownAsync(TimeSpan.FromMilliseconds(1)));
            await Deadline.Cancelled(lookup);
            // Other clients go on.
            sim.ClearFaults();
            Expect.Succeeded(await Deadline.Within(sim.Client.GetUserInfoAsync("bob@example.com")), SgaEvent.UserInfo);
        }

        [Fact]
        public async Task Dispose_CancelsAtOnceAndStopsTransfers()
        {
            string url = await sim.StoredDocumentUrl("disposed.pdf", 200000, (byte)'d');
            sim.SetFault("{\"path\":\"/files/*\",\"fault\":\"drip:50000\"}");
            var progress = new ProgressLog();
            Task<SgaResult> download;
            using (var client = new SgaClient())
            {
                download = client.DownloadFileAsync(url, Path.Combine(sim.WorkDir, "disposed.pdf"), progress);
                await Deadline.Within(progress.FirstReport);
            }
            await Deadline.Cancelled(download);
            Assert.True(progress.Reports.Max(r => r.ReceivedBytes) < 200000);
        }

        public static TheoryData<string> Endings => new TheoryData<string> { "exit", "return" };

        /// <summary>
        /// A process that ends with 2,000 requests in flight exits cleanly. The runs are few
        /// here; scripts/dotnet-exit-stress repeats them by the dozen on both runtimes.
        /// </summary>
        [Theory]
        [MemberData(nameof(Endings))]
        public void ProcessEndingWithRequestsInFlight_ExitsCleanly(string how)
        {
            // A simulator of their own: the requests left behind keep it busy a while.
            Process own = Simulator.Start("", out string url);
            try
            {
                for (int run = 0; run < 3; ++run)
                {
                    ExitRun result = ExitRun.Start(url, 2000, how, run == 0);
                    Assert.True(result.Finished, "hung: " + result.Output);
                    Assert.True(result.ExitCode == 0, "exit status " + result.ExitCode + ": " + result.Output);
                    Assert.True(result.Clean, result.Output);
                }
            }
            finally
            {
                Simulator.Stop(own);
            }
        }
    }

    /// <summary>One run of ExitCheck on the runtime that runs the tests.</summary>
    public sealed class ExitRun
    {
        private static readonly string[] CrashSigns =
            { "Native Crash", "Assertion", "SIGSEGV", "SIGABRT", "Segmentation fault", "prematurely finalized", "Fatal error", "Unhandled" };

        public bool Finished;
        public int ExitCode;
        public string Output = "";
        public bool Clean => CrashSigns.All(s => Output.IndexOf(s, StringComparison.OrdinalIgnoreCase) < 0);

        public static ExitRun Start(string url, int requests, string how, bool download)
        {
            // Built beside the tests: build/dotnet/bin/ExitCheck/CONFIGURATION/FRAMEWORK/.
            string here = Path.GetDirectoryName(typeof(ExitRun).Assembly.Location)!;
            char sep = Path.DirectorySeparatorChar;
            bool mono = Type.GetType("Mono.Runtime") != null;
            string program = Path.Combine(here.Replace(sep + "Sga.Client.Tests" + sep, sep + "ExitCheck" + sep),
                                          "ExitCheck." + (mono ? "exe" : "dll"));
            string runtime = mono ? "mono" : Process.GetCurrentProcess().MainModule!.FileName!;
            if (!mono && !Path.GetFileNameWithoutExtension(runtime).Equals("dotnet", StringComparison.OrdinalIgnoreCase))
                runtime = "dotnet";
            var info = new ProcessStartInfo(runtime,
                "\"" + program + "\" " + url + " " + requests + " " + how + (download ? " download" : ""))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            var run = new ExitRun();
            using (Process p = Process.Start(info)!)
            {
                Task<string> stdout = p.StandardOutput.ReadToEndAsync();
                Task<string> stderr = p.StandardError.ReadToEndAsync();
                run.Finished = p.WaitForExit(60000);
                if (!run.Finished)
                {
                    try { p.Kill(); } catch (InvalidOperationException) { }
                    p.WaitForExit(10000);
                }
                run.ExitCode = p.ExitCode;
                run.Output = stdout.Result + stderr.Result;
            }
            return run;
        }
    }
}
