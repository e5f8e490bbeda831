using System;

namespace Sga
{
    /// <summary>How an <see cref="SgaClient"/> runs its calls.</summary>
    public sealed class SgaClientOptions
    {
        /// <summary>
        /// False (the default): the file transfers of the process that go through clients
        /// with this setting run one at a time, in the order they were asked for, so that
        /// a cancellation stops only its own transfer and a progress object receives only
        /// its own transfer's reports. True: this client's transfers run side by side with
        /// other parallel ones (never beside one that runs alone); the library's stop
        /// request and progress callback are the process's, so cancelling one of them then
        /// stops every transfer running at that moment (the others complete with transport
        /// code 42), and every progress object of the running transfers receives the
        /// reports of all of them.
        /// </summary>
        public bool ParallelTransfers { get; set; }

        /// <summary>
        /// How long <see cref="SgaClient.DisposeAsync"/> waits for outstanding calls before it
        /// cancels them (<see cref="SgaClient.ShutdownAsync"/>); 30 seconds by default.
        /// </summary>
        public TimeSpan ShutdownTimeout { get; set; } = TimeSpan.FromSeconds(30);

        internal SgaClientOptions Copy() =>
            new SgaClientOptions { ParallelTransfers = ParallelTransfers, ShutdownTimeout = ShutdownTimeout };
    }
}
