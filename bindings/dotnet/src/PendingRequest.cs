using System;
using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    /// <summary>
    /// One request in flight: its slot's callback completes it with the library's
    /// outcome, or the binding abandons it when the process ends.
    /// </summary>
    internal sealed class PendingRequest
    {
        // Continuations run on the thread pool, never on the library's thread that
        // delivers the outcome, so an application may block inside them.
        private readonly TaskCompletionSource<SgaResult> outcome =
            new TaskCompletionSource<SgaResult>(TaskCreationOptions.RunContinuationsAsynchronously);

        internal PendingRequest(bool fileTransfer)
        {
            FileTransfer = fileTransfer;
        }

        /// <summary>A file transfer: it may report progress, and a stop ends it.</summary>
        internal bool FileTransfer { get; }

        /// <summary>The library's outcome; cancelled when the binding stopped waiting for it.</summary>
        internal Task<SgaResult> Outcome => outcome.Task;

        internal bool IsDone => outcome.Task.IsCompleted;

        // On the library's delivery thread: a transfer counts as ended before the
        // thread leaves the callback, after its last progress report.
        internal void Complete(SgaResult result)
        {
            if (FileTransfer) Transfers.Ended();
            outcome.TrySetResult(result);
        }

        internal void Abandon() => outcome.TrySetCanceled();

        /// <summary>
        /// The outcome, or a cancellation as soon as either token is cancelled (the
        /// library's late outcome is then dropped by the slot).
        /// </summary>
        internal async Task<SgaResult> WaitAsync(CancellationToken caller, CancellationToken client)
        {
            if (!caller.CanBeCanceled && !client.CanBeCanceled) return await Outcome.ConfigureAwait(false);
            var cancelled = new TaskCompletionSource<bool>(TaskCreationOptions.RunContinuationsAsynchronously);
            using (caller.Register(() => cancelled.TrySetResult(true)))
            using (client.Register(() => cancelled.TrySetResult(true)))
            {
                if (await Task.WhenAny(Outcome, cancelled.Task).ConfigureAwait(false) == Outcome)
                    return await Outcome.ConfigureAwait(false);
            }
            throw Cancellation.Of(caller, client);
        }
    }

    internal static class Cancellation
    {
        /// <summary>The exception of a call cancelled by its caller's token or by the client's shutdown.</summary>
        internal static OperationCanceledException Of(CancellationToken caller, CancellationToken client)
        {
            return caller.IsCancellationRequested
                ? new OperationCanceledException(caller)
                : new OperationCanceledException("The client was shut down before the outcome arrived.", client);
        }

        internal static void ThrowIfCancelled(CancellationToken caller, CancellationToken client)
        {
            if (caller.IsCancellationRequested || client.IsCancellationRequested) throw Of(caller, client);
        }
    }
}
