using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Net.Http;
using System.Threading.Tasks;
using Sga;
using Xunit;

// The library's state (settings, session, stop request) is the process's: the
// tests take turns.
[assembly: CollectionBehavior(DisableTestParallelization = true)]

namespace Sga.Tests
{
    [CollectionDefinition("sim")]
    public class SimCollection : ICollectionFixture<Simulator> { }

    /// <summary>The platform simulator of the whole run, started once on a port the system picks.</summary>
    public sealed class Simulator : IDisposable
    {
        private static readonly HttpClient Web = new HttpClient();
        private readonly Process process;

        public Simulator()
        {
            WorkDir = Path.Combine(Path.GetTempPath(), "sga-dotnet-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(WorkDir);
            process = Start("", out string url);
            Url = url;
            Client.SetInitUrl(InitUrlKind.DiscoveryUrl, Url);
        }

        /// <summary>The client most tests use; settings and session are the process's anyway.</summary>
        public SgaClient Client { get; } = new SgaClient();

        public string Url { get; }

        public string WorkDir { get; }

        /// <summary>Starts sga-sim (path in SGA_SIM) with the given options; returns the process and its first line.</summary>
        public static Process Start(string options, out string firstLine)
        {
            string? sim = Environment.GetEnvironmentVariable("SGA_SIM");
            if (string.IsNullOrEmpty(sim)) throw new InvalidOperationException("SGA_SIM names no simulator");
            var info = new ProcessStartInfo(sim, "--quiet " + options)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
            };
            Process p = Process.Start(info)!;
            firstLine = p.StandardOutput.ReadLine() ?? "";
            if (firstLine.Length == 0) throw new InvalidOperationException("the simulator did not start");
            return p;
        }

        public static void Stop(Process p)
        {
            try { if (!p.HasExited) p.Kill(); } catch (InvalidOperationException) { }
            p.WaitForExit(10000);
            p.Dispose();
        }

        public void Dispose()
        {
            Stop(process);
            try { Directory.Delete(WorkDir, true); } catch (IOException) { }
        }

        /// <summary>Discovery and alice's login, unless the process is logged in already.</summary>
        public async Task EnsureLoggedInAsync()
        {
            if (Client.IsLoggedIn) return;
            Client.SetInitUrl(InitUrlKind.DiscoveryUrl, Url);
            Expect.Succeeded(await Deadline.Within(Client.InitAsync("demo-project", "demo-secret")), SgaEvent.Init);
            Expect.Succeeded(await Deadline.Within(Client.LoginAsync("alice", "secret")), SgaEvent.Login);
        }

        /// <summary>Sets or clears faults of the simulator (a /sim/faults body).</summary>
        public void SetFault(string body)
        {
            using (var content = new StringContent(body, System.Text.Encoding.UTF8, "application/json"))
            using (HttpResponseMessage answer = Web.PostAsync(Url + "/sim/faults", content).GetAwaiter().GetResult())
                answer.EnsureSuccessStatusCode();
        }

        public void ClearFaults() => SetFault("{\"clear\":true}");

        /// <summary>A file of the given bytes in the run's folder.</summary>
        public string WriteFile(string name, byte[] bytes)
        {
            string path = Path.Combine(WorkDir, name);
            File.WriteAllBytes(path, bytes);
            return path;
        }

        /// <summary>Uploads a document of the given size and returns its download address.</summary>
        public async Task<string> StoredDocumentUrl(string name, int size, byte fill)
        {
            await EnsureLoggedInAsync();
            var bytes = new byte[size];
            for (int i = 0; i < size; ++i) bytes[i] = fill;
            SgaResult sent = Expect.Succeeded(await Deadline.Within(Client.SendFileAsync(name, WriteFile(name, bytes))),
                                              SgaEvent.SendFile);
            SgaResult where = Expect.Succeeded(
                await Deadline.Within(Client.GetDownloadUrlAsync((int)sent.IntegerMember("docId")!.Value)), SgaEvent.DownloadUrl);
            return where.TextMember("url")!;
        }
    }

    /// <summary>Waits on tasks with a deadline instead of forever.</summary>
    public static class Deadline
    {
        public static readonly TimeSpan Default = TimeSpan.FromSeconds(30);

        public static async Task<T> Within<T>(Task<T> task, TimeSpan? limit = null)
        {
            await Within((Task)task, limit).ConfigureAwait(false);
            return await task.ConfigureAwait(false);
        }

        public static async Task Within(Task task, TimeSpan? limit = null)
        {
            TimeSpan timeout = limit ?? Default;
            if (await Task.WhenAny(task, Task.Delay(timeout)).ConfigureAwait(false) != task)
                throw new TimeoutException("not done within " + timeout.TotalSeconds + " s");
            await task.ConfigureAwait(false);
        }

        /// <summary>Awaits a task that must end cancelled, within the deadline.</summary>
        public static async Task Cancelled(Task task)
        {
            await Assert.ThrowsAnyAsync<OperationCanceledException>(() => Within(task));
            Assert.True(task.IsCanceled, "the task is cancelled, not faulted");
        }
    }

    public static class Expect
    {
        /// <summary>A request's success under its event, with the outcome in the message otherwise.</summary>
        public static SgaResult Succeeded(SgaResult result, SgaEvent expected)
        {
            Assert.True(result.Succeeded, result.ToString());
            Assert.Equal(expected, result.Event);
            return result;
        }
    }

    /// <summary>Collects progress reports as they arrive, on whichever thread.</summary>
    public sealed class ProgressLog : IProgress<TransferProgress>
    {
        private readonly List<TransferProgress> reports = new List<TransferProgress>();
        private readonly TaskCompletionSource<bool> first =
            new TaskCompletionSource<bool>(TaskCreationOptions.RunContinuationsAsynchronously);

        public Task FirstReport => first.Task;

        public void Report(TransferProgress value)
        {
            lock (reports) reports.Add(value);
            first.TrySetResult(true);
        }

        public TransferProgress[] Reports
        {
            get { lock (reports) return reports.ToArray(); }
        }
    }
}
