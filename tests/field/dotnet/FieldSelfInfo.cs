// The field stage's .NET application: initialises the library against a
// gateway, logs in, reads the account and prints what the binding made of
// the outcome as one line of JSON:
//   {"event":5,"code":22,"succeeded":false,"text":"..."}
//
//   mono FieldSelfInfo.exe BASE_URL
//
// Built by scripts/field with the .NET SDK (FieldSelfInfo.csproj).
using System;
using System.Text;
using Sga;

static class FieldSelfInfo
{
    static string Quote(string? text)
    {
        if (text == null) return "null";
        var json = new StringBuilder("\"");
        foreach (char c in text)
        {
            if (c == '"' || c == '\\') json.Append('\\').Append(c);
            else if (c < ' ') json.Append("\\u").Append(((int)c).ToString("x4"));
            else json.Append(c);
        }
        return json.Append('"').ToString();
    }

    static int SetupFailed(string step)
    {
        Console.WriteLine("{\"setupFailed\":\"" + step + "\"}");
        return 3;
    }

    static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: FieldSelfInfo BASE_URL");
            return 2;
        }
        Console.OutputEncoding = new UTF8Encoding(false);
        using var sga = new SgaClient();
        sga.SetInitUrl(InitUrlKind.DiscoveryUrl, args[0]);
        if (!sga.InitAsync("field-project", "field-secret").GetAwaiter().GetResult().Succeeded) return SetupFailed("init");
        if (!sga.LoginAsync("alice", "secret", LoginKind.Account).GetAwaiter().GetResult().Succeeded) return SetupFailed("login");
        SgaResult result = sga.GetSelfInfoAsync().GetAwaiter().GetResult();
        Console.WriteLine("{\"event\":" + result.EventNumber + ",\"code\":" + result.TransportCode + ",\"succeeded\":" +
                          (result.Succeeded ? "true" : "false") + ",\"text\":" + Quote(result.Text) + "}");
        return 0;
    }
}
