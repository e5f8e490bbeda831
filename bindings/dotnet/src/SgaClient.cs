using System;
using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    /// <summary>
    /// The operations of libsga as Task-based calls (see <see cref="ISgaClient"/>).
    /// </summary>
    /// <remarks>
    /// <para>The library keeps one manager per process, so every client shares its settings,
    /// its session and its servers; a client is cheap, and most applications make one for
    /// their whole life. Each client keeps count of its own calls in flight:
    /// <see cref="ShutdownAsync"/> waits for them and then cancels what is left, and
    /// <see cref="Dispose"/> cancels them at once. A disposed client refuses new calls
    /// with <see cref="ObjectDisposedException"/>.</para>
    /// <para>Nothing needs doing before the process exits or the binding's code is unloaded
    /// (an AppDomain or a collectible AssemblyLoadContext): the binding then stops every
    /// delivery into managed code, ends its file transfers and cancels the tasks still
    /// waiting. Shut a client down first only to let outstanding calls finish.</para>
    /// <para>The binding owns the library's callback registration and progress callback
    /// (<c>SGA_SetCallback</c>, <c>SGA_setDownCallBack</c>); an application using it does
    /// not call those exports itself.</para>
    /// </remarks>
    public sealed partial class SgaClient : ISgaClient, IDisposable, IAsyncDisposable
    {
        private readonly SgaClientOptions options;
        // Cancelled when the client stops waiting for its calls.
        private readonly CancellationTokenSource stopping = new CancellationTokenSource();
        // The calls in flight times two, plus one once the client is closed: one word,
        // so that counting a call in or out never waits for a lock. Every outcome's
        // continuation counts out on the thread pool, and mono's Environment.Exit
        // deadlocks on a thread that waits for a contended lock as it suspends it.
        private int state;
        private TaskCompletionSource<bool>? drained; // made before the closed bit is set

        /// <summary>A client with the default options: file transfers one at a time.</summary>
        public SgaClient() : this(null) { }

        /// <summary>A client with the given options.</summary>
        /// <param name="options">How the client runs its calls; null for the defaults.</param>
        public SgaClient(SgaClientOptions? options)
        {
            this.options = options?.Copy() ?? new SgaClientOptions();
            if (this.options.ShutdownTimeout < TimeSpan.Zero && this.options.ShutdownTimeout != Timeout.InfiniteTimeSpan)
                throw new ArgumentOutOfRangeException(nameof(options), "ShutdownTimeout must not be negative.");
            ProcessLifetime.EnsureHooked();
        }

        /// <summary>
        /// Waits for this client's outstanding calls, up to <paramref name="timeout"/>, then
        /// cancels those still running (file transfers are stopped) and waits for them to
        /// end. New calls are refused from the start.
        /// </summary>
        /// <param name="timeout">How long outstanding calls may take; <see cref="Timeout.InfiniteTimeSpan"/> for as long as they need.</param>
        /// <returns>A task that completes when no call of this client is in flight.</returns>
        public async Task ShutdownAsync(TimeSpan timeout)
        {
            if (timeout < TimeSpan.Zero && timeout != Timeout.InfiniteTimeSpan)
                throw new ArgumentOutOfRangeException(nameof(timeout));
            Task done = Close();
            if (!done.IsCompleted && timeout != TimeSpan.Zero)
                await Task.WhenAny(done, Task.Delay(timeout)).ConfigureAwait(false);
            if (!done.IsCompleted) stopping.Cancel();
            await done.ConfigureAwait(false);
        }

        /// <summary>Cancels this client's outstanding calls at once and refuses new ones.</summary>
        public void Dispose()
        {
            Close();
            stopping.Cancel();
        }

        /// <summary>
        /// Shuts the client down: waits for outstanding calls up to
        /// <see cref="SgaClientOptions.ShutdownTimeout"/>, then cancels the rest.
        /// </summary>
        /// <returns>A task that completes when no call of this client is in flight.</returns>
        public ValueTask DisposeAsync() => new ValueTask(ShutdownAsync(options.ShutdownTimeout));

        /// <inheritdoc />
        public bool IsLoggedIn
        {
            get
            {
                ThrowIfClosed();
                return NativeMethods.SGA_IsLogin() != 0;
            }
        }

        /// <inheritdoc />
        public void SetInitUrl(InitUrlKind kind, string value)
        {
            if (value == null) throw new ArgumentNullException(nameof(value));
            if (kind < InitUrlKind.RedirectUri || kind > InitUrlKind.SealManagementServer)
                throw new ArgumentOutOfRangeException(nameof(kind));
            ThrowIfClosed();
            NativeMethods.SGA_SetInitUrl(value, (int)kind);
        }

        /// <inheritdoc />
        public void StopAllTransfers()
        {
            ThrowIfClosed();
            NativeMethods.SGA_StopDown(1);
        }

        // ---- How calls run ---------------------------------------------------------

        private Task Close()
        {
            Interlocked.CompareExchange(ref drained,
                new TaskCompletionSource<bool>(TaskCreationOptions.RunContinuationsAsynchronously), null);
            int seen;
            do
            {
                seen = Volatile.Read(ref state);
            } while ((seen & 1) == 0 && Interlocked.CompareExchange(ref state, seen | 1, seen) != seen);
            // None in flight: nobody else will see the count reach nothing.
            if (Volatile.Read(ref state) == 1) drained!.TrySetResult(true);
            return drained!.Task;
        }

        private void ThrowIfClosed()
        {
            if (ProcessLifetime.HasEnded) throw ProcessLifetime.Ended();
            if ((Volatile.Read(ref state) & 1) != 0) throw new ObjectDisposedException(nameof(SgaClient));
        }

        // Counts a call in; refuses it once the client is closed.
        private void Enter()
        {
            if (ProcessLifetime.HasEnded) throw ProcessLifetime.Ended();
            int seen;
            do
            {
                seen = Volatile.Read(ref state);
                if ((seen & 1) != 0) throw new ObjectDisposedException(nameof(SgaClient));
            } while (Interlocked.CompareExchange(ref state, seen + 2, seen) != seen);
            ProcessLifetime.CallEntered();
        }

        private void Leave()
        {
            ProcessLifetime.CallLeft();
            // The last call of a closed client: its waiter goes on.
            if (Interlocked.Add(ref state, -2) == 1) Volatile.Read(ref drained)?.TrySetResult(true);
        }

        /// <summary>A request that is not a file transfer.</summary>
        private Task<SgaResult> Request(Func<int> export, CancellationToken cancellationToken)
        {
            Enter();
            return RunRequest(export, cancellationToken);
        }

        private async Task<SgaResult> RunRequest(Func<int> export, CancellationToken cancellationToken)
        {
            try
            {
                Cancellation.ThrowIfCancelled(cancellationToken, stopping.Token);
                var pending = new PendingRequest(fileTransfer: false);
                if (!CallbackSlots.Submit(pending, export, out int rc)) return SgaResult.NotRequested(rc);
                return await pending.WaitAsync(cancellationToken, stopping.Token).ConfigureAwait(false);
            }
            finally
            {
                Leave();
            }
        }

        /// <summary>
        /// A file transfer: it waits for its turn at the process's gate, reports progress
        /// to its own progress object, and a cancellation stops it. The task of a cancelled
        /// transfer ends once the library has ended the transfer, which it does at once.
        /// </summary>
        private Task<SgaResult> Transfer(Func<int> export, IProgress<TransferProgress>? progress,
                                         CancellationToken cancellationToken)
        {
            Enter();
            return RunTransfer(export, progress, cancellationToken);
        }

        private async Task<SgaResult> RunTransfer(Func<int> export, IProgress<TransferProgress>? progress,
                                                  CancellationToken cancellationToken)
        {
            try
            {
                Cancellation.ThrowIfCancelled(cancellationToken, stopping.Token);
                bool alone = !options.ParallelTransfers;
                using (await TransferGate.Process.EnterAsync(alone, cancellationToken, stopping.Token).ConfigureAwait(false))
                {
                    Cancellation.ThrowIfCancelled(cancellationToken, stopping.Token);
                    if (progress != null) Transfers.AddSink(progress);
                    try
                    {
                        return await RunAdmitted(export, alone, cancellationToken).ConfigureAwait(false);
                    }
                    finally
                    {
                        if (progress != null) Transfers.RemoveSink(progress);
                    }
                }
            }
            finally
            {
                Leave();
            }
        }

        private async Task<SgaResult> RunAdmitted(Func<int> export, bool alone, CancellationToken cancellationToken)
        {
            var pending = new PendingRequest(fileTransfer: true);
            Transfers.Started();
            bool made = false;
            try
            {
                made = CallbackSlots.Submit(pending, export, out int rc);
                if (!made) return SgaResult.NotRequested(rc);
            }
            finally
            {
                if (!made) Transfers.Ended();
            }
            int stopped = 0;
            Action stop = () =>
            {
                if (!pending.IsDone && Interlocked.Exchange(ref stopped, 1) == 0) NativeMethods.SGA_StopDown(1);
            };
            SgaResult result;
            try
            {
                // Disposing a registration waits for its stop if that is running.
                using (cancellationToken.Register(stop))
                using (stopping.Token.Register(stop))
                {
                    result = await pending.Outcome.ConfigureAwait(false);
                }
            }
            finally
            {
                // A stop that came after the transfer had ended would stop the next one;
                // running alone, no other transfer of the binding can be meant by it.
                if (alone && Volatile.Read(ref stopped) == 1 && !ProcessLifetime.HasEnded) NativeMethods.SGA_StopDown(0);
            }
            if (Volatile.Read(ref stopped) == 1) throw Cancellation.Of(cancellationToken, stopping.Token);
            return result;
        }

        private static T Required<T>(T? value, string name) where T : class =>
            value ?? throw new ArgumentNullException(name);

        private static int Flag(bool value) => value ? 1 : 0;

        // SGA_EVENT_CUSTOM_FIRST and SGA_EVENT_CUSTOM_LAST of sga.h.
        internal const int CustomEventFirst = 10001;
        internal const int CustomEventLast = 99999;

        private static void CheckEventNumber(int eventNumber)
        {
            if (eventNumber < CustomEventFirst || eventNumber > CustomEventLast)
                throw new ArgumentOutOfRangeException(nameof(eventNumber), "A custom event number lies between 10001 and 99999.");
        }
    }
}
