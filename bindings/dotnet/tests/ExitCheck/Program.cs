// Logs in, makes REQUESTS lookups (and a download when asked) without awaiting
// them, then ends the process the way HOW names, while they are in flight:
//
//   ExitCheck BASE_URL REQUESTS exit|return|throw [download]
//
// A clean run exits with 0 (or the runtime's status of an unhandled exception
// for "throw") and prints nothing about a crash.
using System;
using System.IO;
using System.Threading.Tasks;
using Sga;

static class ExitCheck
{
    static int Main(string[] args)
    {
        if (args.Length < 3)
        {
            Console.Error.WriteLine("usage: ExitCheck BASE_URL REQUESTS exit|return|throw [download]");
            return 2;
        }
        var client = new SgaClient();
        client.SetInitUrl(InitUrlKind.DiscoveryUrl, args[0]);
        client.InitAsync("demo-project", "demo-secret").GetAwaiter().GetResult().EnsureSuccess();
        client.LoginAsync("alice", "secret").GetAwaiter().GetResult().EnsureSuccess();
        var progress = new Progress<TransferProgress>(_ => { });
        if (args.Length > 3 && args[3] == "download")
        {
            string target = Path.Combine(Path.GetTempPath(), "sga-exit-" + Guid.NewGuid().ToString("N"));
            client.DownloadFileAsync(args[0] + "/sim/status", target, progress);
        }
        int requests = int.Parse(args[1]);
        for (int i = 0; i < requests; ++i) client.GetUserInfoAsync("user" + i + "@example.com");
        switch (args[2])
        {
            case "exit":
                Environment.Exit(0);
                return 1;
            case "throw":
                throw new InvalidOperationException("the end, on purpose");
            default:
                return 0;
        }
    }
}
