using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Sga
{
    /// <summary>
    /// Routes every outcome to the task of its own request. The library copies the
    /// current callback id into a request when the export creates it, so each
    /// request in flight gets a slot: a callback registered under an id of its own.
    /// The slot's id is made current around the export call, under one lock, and the
    /// slot goes back to the free list when its outcome arrives (a cancelled
    /// request's slot too, once the library's late outcome has come and been dropped).
    /// </summary>
    internal static class CallbackSlots
    {
        private sealed class Slot
        {
            internal int Id;
            internal NativeMethods.ResultCallback Callback = null!;
            internal PendingRequest? Pending; // guarded by PoolLock
        }

        // Held around "select a slot's id, call the export, select the idle id":
        // the current callback id is one value of the process.
        private static readonly object SubmitLock = new object();

        // Guards the free list and each slot's pending request; taken by the
        // library's threads too, and never held while calling the library.
        private static readonly object PoolLock = new object();
        private static readonly Stack<Slot> Free = new Stack<Slot>();

        // Every slot ever registered: its delegate must stay reachable while the
        // library may call it.
        private static readonly List<Slot> All = new List<Slot>();

        // Selected between calls, so that a request made outside the binding cannot
        // complete the task of another request; its outcomes are dropped.
        private static readonly NativeMethods.ResultCallback IdleCallback = (e, c, t) => { };
        private static int idleId;    // SubmitLock
        private static bool refusing; // SubmitLock

        /// <summary>Number of slots registered so far.</summary>
        internal static int SlotCount
        {
            get { lock (PoolLock) return All.Count; }
        }

        /// <summary>
        /// Calls <paramref name="export"/> with a free slot's id current. True when it made
        /// the request (<paramref name="rc"/> 0): <paramref name="pending"/> then receives its
        /// outcome.
        /// </summary>
        /// <exception cref="ObjectDisposedException">The process is ending.</exception>
        internal static bool Submit(PendingRequest pending, Func<int> export, out int rc)
        {
            lock (SubmitLock)
            {
                if (refusing) throw ProcessLifetime.Ended();
                Slot slot = Rent();
                lock (PoolLock) slot.Pending = pending;
                bool made = false;
                try
                {
                    Select(slot.Id);
                    rc = export();
                    made = rc == 0;
                }
                finally
                {
                    Select(idleId);
                    if (!made) Release(slot, pending);
                }
                return made;
            }
        }

        /// <summary>No request is made any more; returns at once when none is being made.</summary>
        internal static void Refuse()
        {
            lock (SubmitLock) refusing = true;
        }

        /// <summary>
        /// Unregisters every callback of the binding from the library, which waits for
        /// those running and starts none afterwards, and returns the requests whose
        /// outcomes will now never arrive.
        /// </summary>
        internal static List<PendingRequest> Unregister()
        {
            var abandoned = new List<PendingRequest>();
            lock (SubmitLock)
            {
                refusing = true;
                var ids = new List<int>();
                lock (PoolLock)
                {
                    foreach (Slot slot in All) ids.Add(slot.Id);
                }
                if (idleId != 0) ids.Add(idleId);
                // Outside PoolLock: a callback still running takes it before it returns.
                foreach (int id in ids)
                {
                    int gone = id;
                    NativeMethods.SGA_SetCallback(null, ref gone, 1, 0);
                }
                lock (PoolLock)
                {
                    foreach (Slot slot in All)
                    {
                        if (slot.Pending != null) abandoned.Add(slot.Pending);
                        slot.Pending = null;
                    }
                }
            }
            return abandoned;
        }

        // Called with SubmitLock held.
        private static Slot Rent()
        {
            lock (PoolLock)
            {
                if (Free.Count > 0) return Free.Pop();
            }
            if (idleId == 0)
            {
                int id = 0;
                NativeMethods.SGA_SetCallback(IdleCallback, ref id, 0, 0);
                idleId = id;
            }
            var slot = new Slot();
            slot.Callback = (eventNumber, errorCode, text) => Deliver(slot, eventNumber, errorCode, text);
            lock (PoolLock) All.Add(slot);
            int slotId = 0;
            NativeMethods.SGA_SetCallback(slot.Callback, ref slotId, 0, 0);
            slot.Id = slotId;
            return slot;
        }

        private static void Release(Slot slot, PendingRequest pending)
        {
            lock (PoolLock)
            {
                if (slot.Pending != pending) return;
                slot.Pending = null;
                Free.Push(slot);
            }
        }

        private static void Select(int id)
        {
            int current = id;
            NativeMethods.SGA_SetCallback(null, ref current, 0, 0);
        }

        // Runs on a library thread: copy the text, free the slot, complete the task.
        // Nothing may escape into the library.
        private static void Deliver(Slot slot, int eventNumber, int errorCode, IntPtr text)
        {
            try
            {
                string? copy = text == IntPtr.Zero ? null : Marshal.PtrToStringUni(text);
                PendingRequest? pending;
                lock (PoolLock)
                {
                    pending = slot.Pending;
                    if (pending == null) return; // the binding stopped waiting for it
                    slot.Pending = null;
                    Free.Push(slot);
                }
                pending.Complete(new SgaResult(SgaReturnCode.Requested, eventNumber, errorCode, copy));
            }
            catch (Exception)
            {
                // Nothing reasonable can be done on the library's thread.
            }
        }
    }
}
