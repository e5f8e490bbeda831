using System.Threading.Tasks;

namespace Sga
{
    /// <summary>The task of one request in flight, completed by its slot's callback.</summary>
    internal sealed class PendingRequest
    {
        // Continuations run on the thread pool, never on the library's thread that
        // delivers the outcome, so an application may block inside them.
        private readonly TaskCompletionSource<SgaResult> completion =
            new TaskCompletionSource<SgaResult>(TaskCreationOptions.RunContinuationsAsynchronously);

        internal Task<SgaResult> Task => completion.Task;

        internal bool IsDone => completion.Task.IsCompleted;

        internal void Complete(SgaResult result) => completion.TrySetResult(result);
    }
}
