namespace Sga
{
    /// <summary>
    /// One progress report of a file transfer, as the library gives it: the figures of
    /// the bytes received. During an upload they describe the server's answer, not the
    /// file being sent, for which the library reports no figures (a report still comes
    /// whenever the sent count changes, so reports show that an upload moves).
    /// </summary>
    public readonly struct TransferProgress
    {
        internal TransferProgress(double totalBytes, double receivedBytes, double bytesPerSecond)
        {
            TotalBytes = totalBytes;
            ReceivedBytes = receivedBytes;
            BytesPerSecond = bytesPerSecond;
        }

        /// <summary>Bytes expected to be received (0 while unknown).</summary>
        public double TotalBytes { get; }

        /// <summary>Bytes received so far.</summary>
        public double ReceivedBytes { get; }

        /// <summary>The transfer's average download speed, bytes per second.</summary>
        public double BytesPerSecond { get; }
    }
}
