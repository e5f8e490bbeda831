// A whole session with the Sga.Client package: discovery, login, upload of a
// document, signing on the server, download of the signed copy, logout.
//
//   dotnet new console -o Session && cd Session
//   dotnet add package Sga.Client --source FOLDER_OF_THE_PACKAGE
//   (replace Program.cs with this file)
//   dotnet run -- BASE_URL USER PASSWORD      e.g. http://127.0.0.1:8600 alice secret
//
// scripts/build-dotnet --test does exactly that against the simulator.
using System;
using System.IO;
using System.Text;
using System.Threading.Tasks;
using Sga;

if (args.Length != 3)
{
    Console.Error.WriteLine("usage: Session BASE_URL USER PASSWORD");
    return 2;
}
try
{
    await using var sga = new SgaClient();
    sga.SetInitUrl(InitUrlKind.DiscoveryUrl, args[0]);
    Step("init", await sga.InitAsync("demo-project", "demo-secret"));
    Step("login", await sga.LoginAsync(args[1], args[2]));

    string folder = Path.Combine(Path.GetTempPath(), "sga-session-" + Guid.NewGuid().ToString("N"));
    Directory.CreateDirectory(folder);
    string original = Path.Combine(folder, "contract.pdf");
    File.WriteAllText(original, "%PDF-1.4\n% a contract\n%%EOF\n", Encoding.ASCII);

    SgaResult sent = Step("upload", await sga.SendFileAsync("contract.pdf", original));
    int docId = (int)sent.IntegerMember("docId")!.Value;
    Step("sign", await sga.SignDocumentAsync(docId, sealId: 0, signType: 1, email: null, signPassword: "sign-secret",
                                             posType: 1, posPage: "1", posX: 100, posY: 200, key: null));
    SgaResult where = Step("download address", await sga.GetDownloadUrlAsync(docId));
    string copy = Path.Combine(folder, "signed.pdf");
    var progress = new Progress<TransferProgress>(p => Console.WriteLine($"  {p.ReceivedBytes} of {p.TotalBytes} bytes"));
    Step("download", await sga.DownloadFileAsync(where.TextMember("url")!, copy, progress));
    Console.WriteLine($"signed copy: {new FileInfo(copy).Length} bytes, {where.TextMember("signed") ?? where.Member("signed")}");
    Step("logout", await sga.LogoutAsync());
    Directory.Delete(folder, true);
    return 0;
}
catch (SgaException e)
{
    Console.Error.WriteLine(e.Message);
    return 1;
}

// Prints the outcome (ToString masks the session token) and stops at a failure.
static SgaResult Step(string name, SgaResult result)
{
    Console.WriteLine(name + ": " + result);
    return result.EnsureSuccess();
}
