using System;
using System.Linq;
using System.Reflection;
using System.Threading;
using System.Threading.Tasks;
#if NET
using System.Runtime.Loader;
#endif
using Sga;
using Xunit;

namespace Sga.Tests
{
    /// <summary>
    /// The binding's code unloaded (a collectible load context on .NET, an AppDomain on
    /// mono) while its requests are in flight: their answers arrive afterwards and must
    /// not enter the unloaded code; the process and its other clients go on.
    /// </summary>
    [Collection("sim")]
    public class UnloadTests : IDisposable
    {
        private const string HoldLookups = "{\"path\":\"/openapi/rest/account/otherinfo\",\"fault\":\"delay:300\"}";
        private readonly Simulator sim;

        public UnloadTests(Simulator sim)
        {
            this.sim = sim;
            sim.EnsureLoggedInAsync().GetAwaiter().GetResult();
            sim.SetFault(HoldLookups);
        }

        public void Dispose() => sim.ClearFaults();

        // Made after the unloaded code's requests, and held as long: by the time it
        // completes, their answers have come and gone.
        private async Task ExpectTheProcessGoesOn()
        {
            Expect.Succeeded(await Deadline.Within(sim.Client.GetUserInfoAsync("bob@example.com")), SgaEvent.UserInfo);
            sim.ClearFaults();
            Expect.Succeeded(await Deadline.Within(sim.Client.GetUserInfoAsync("bob@example.com")), SgaEvent.UserInfo);
        }

#if NET
        [Fact]
        public async Task LoadContextUnloadedWithRequestsInFlight_CancelsThemAndNothingEntersItsCode()
        {
            var context = new AssemblyLoadContext("sga-unload", isCollectible: true);
            Assembly copy = context.LoadFromAssemblyPath(typeof(SgaClient).Assembly.Location);
            object client = Activator.CreateInstance(copy.GetType("Sga.SgaClient")!)!;
            MethodInfo lookup = client.GetType().GetMethod("GetUserInfoAsync")!;
            Task[] lookups = Enumerable.Range(0, 20)
                .Select(_ => (Task)lookup.Invoke(client, new object[] { "bob@example.com", CancellationToken.None })!)
                .ToArray();
            context.Unload();
            foreach (Task t in lookups) await Deadline.Cancelled(t);
            await ExpectTheProcessGoesOn();
        }
#else
        public sealed class Driver : MarshalByRefObject
        {
            public void Start(int requests)
            {
                var client = new SgaClient();
                for (int i = 0; i < requests; ++i) client.GetUserInfoAsync("bob@example.com");
            }
        }

        [Fact]
        public async Task AppDomainUnloadedWithRequestsInFlight_NothingEntersItsCode()
        {
            AppDomain domain = AppDomain.CreateDomain("sga-unload", null, AppDomain.CurrentDomain.SetupInformation);
            var driver = (Driver)domain.CreateInstanceAndUnwrap(typeof(Driver).Assembly.FullName!, typeof(Driver).FullName!);
            driver.Start(20);
            AppDomain.Unload(domain);
            await ExpectTheProcessGoesOn();
        }
#endif
    }
}
