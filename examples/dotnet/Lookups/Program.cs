// Initialises the library against a platform, logs a user in, reads the account
// information, then looks up 100 e-mail addresses at once and checks that every
// answer is the one for its own address.
//
//   Lookups BASE_URL USER PASSWORD     e.g. http://127.0.0.1:8600 alice secret
using System;
using System.Linq;
using System.Threading.Tasks;
using Sga;

static class Lookups
{
    static async Task<int> Run(string url, string user, string password)
    {
        await using var sga = new SgaClient();
        sga.SetInitUrl(InitUrlKind.DiscoveryUrl, url);
        Report("init", await sga.InitAsync("demo-project", "demo-secret"));
        Report("login", await sga.LoginAsync(user, password));
        Report("self-info", await sga.GetSelfInfoAsync());

        var emails = Enumerable.Range(1, 100).Select(i => "person" + i + "@example.com").ToArray();
        var answers = await Task.WhenAll(emails.Select(e => sga.GetUserInfoAsync(e)));
        int own = 0;
        for (int i = 0; i < emails.Length; ++i)
        {
            // The simulator knows none of these addresses and names the one it was asked.
            if (answers[i].TransportCode == 0 && answers[i].Message != null && answers[i].Message!.EndsWith(" " + emails[i]))
                ++own;
            else
                Console.WriteLine("lookup " + emails[i] + ": " + answers[i]);
        }
        Console.WriteLine("lookups: " + own + " of " + emails.Length + " answers for their own address");

        Report("logout", await sga.LogoutAsync());
        return own == emails.Length ? 0 : 1;
    }

    // ToString masks the session token that a login's answer holds.
    static void Report(string step, SgaResult result)
    {
        Console.WriteLine(step + ": " + result);
        result.EnsureSuccess();
    }

    static int Main(string[] args)
    {
        if (args.Length != 3)
        {
            Console.Error.WriteLine("usage: Lookups BASE_URL USER PASSWORD");
            return 2;
        }
        try
        {
            return Run(args[0], args[1], args[2]).GetAwaiter().GetResult();
        }
        catch (SgaException e)
        {
            Console.Error.WriteLine(e.Message);
            return 1;
        }
    }
}
