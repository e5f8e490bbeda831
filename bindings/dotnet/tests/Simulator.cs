using System;
using System.Diagnostics;
using System.IO;
using System.Net;
using System.Threading.Tasks;
using NUnit.Framework;
using Sga;

namespace Sga.Tests
{
    /// <summary>The platform simulator of the whole run, started once on a port the system picks.</summary>
    [SetUpFixture]
    public class Simulator
    {
        private static Process process;

        public static string Url { get; private set; }

        public static string WorkDir { get; private set; }

        /// <summary>Starts sga-sim (path in SGA_SIM) with the given options; returns the process and its first line.</summary>
        public static Process Start(string options, out string firstLine)
        {
            string sim = Environment.GetEnvironmentVariable("SGA_SIM");
            if (string.IsNullOrEmpty(sim)) throw new InvalidOperationException("SGA_SIM names no simulator");
            var info = new ProcessStartInfo(sim, "--quiet " + options)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
            };
            var p = Process.Start(info);
            firstLine = p.StandardOutput.ReadLine();
            if (string.IsNullOrEmpty(firstLine)) throw new InvalidOperationException("the simulator did not start");
            return p;
        }

        [SetUp]
        public void StartSimulator()
        {
            WorkDir = Path.Combine(Path.GetTempPath(), "sga-dotnet-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(WorkDir);
            string url;
            process = Start("", out url);
            Url = url;
            Assert.AreEqual(0, SgaClient.Shared.SetInitUrl(Url, 3));
        }

        [TearDown]
        public void StopSimulator()
        {
            Stop(process);
            try { Directory.Delete(WorkDir, true); } catch (IOException) { }
        }

        public static void Stop(Process p)
        {
            if (p == null) return;
            try { if (!p.HasExited) p.Kill(); } catch (InvalidOperationException) { }
            p.WaitForExit(10000);
            p.Dispose();
        }

        /// <summary>Discovery and alice's login, unless the process is logged in already.</summary>
        public static async Task EnsureLoggedInAsync()
        {
            if (SgaClient.Shared.IsLoggedIn) return;
            var client = SgaClient.Shared;
            Assert.AreEqual(0, client.SetInitUrl(Url, 3));
            Expect.Succeeded(await Deadline.Within(client.InitAsync("demo-project", "demo-secret")), 1);
            Expect.Succeeded(await Deadline.Within(client.LoginAsync("alice", "secret", 0)), 2);
        }

        /// <summary>Sets or clears faults of the simulator (a /sim/faults body).</summary>
        public static void SetFault(string body)
        {
            using (var web = new WebClient())
            {
                web.Headers[HttpRequestHeader.ContentType] = "application/json";
                web.UploadString(Url + "/sim/faults", body);
            }
        }

        /// <summary>A file of the given bytes in the run's folder.</summary>
        public static string WriteFile(string name, byte[] bytes)
        {
            string path = Path.Combine(WorkDir, name);
            File.WriteAllBytes(path, bytes);
            return path;
        }
    }

    /// <summary>Waits on tasks with a deadline instead of forever.</summary>
    public static class Deadline
    {
        public static readonly TimeSpan Default = TimeSpan.FromSeconds(30);

        public static async Task<T> Within<T>(Task<T> task, TimeSpan? limit = null)
        {
            var timeout = limit ?? Default;
            if (await Task.WhenAny(task, Task.Delay(timeout)).ConfigureAwait(false) != task)
                throw new TimeoutException("no outcome within " + timeout.TotalSeconds + " s");
            return await task.ConfigureAwait(false);
        }

        public static async Task Within(Task task, TimeSpan? limit = null)
        {
            var timeout = limit ?? Default;
            if (await Task.WhenAny(task, Task.Delay(timeout)).ConfigureAwait(false) != task)
                throw new TimeoutException("not done within " + timeout.TotalSeconds + " s");
            await task.ConfigureAwait(false);
        }
    }

    public static class Expect
    {
        /// <summary>A request's success under its event number, with the outcome in the message otherwise.</summary>
        public static SgaResult Succeeded(SgaResult result, int eventNumber)
        {
            Assert.IsTrue(result.Requested, "no request: " + result);
            Assert.AreEqual(eventNumber, result.EventNumber, result.ToString());
            Assert.AreEqual(0, result.ErrorCode, result.ToString());
            Assert.AreEqual(0, result.AnswerErrorCode.GetValueOrDefault(), result.ToString());
            Assert.IsTrue(result.Succeeded, result.ToString());
            return result;
        }
    }
}
