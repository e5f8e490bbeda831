namespace Sga
{
    /// <summary>
    /// What the library said when it was called: <see cref="Requested"/> when it made
    /// the request (the result then describes its outcome); otherwise why it made
    /// none. <see cref="ISgaClient.InitAsync"/> also returns the INI setting
    /// <c>ServerFlag</c> here when it is not 0, a number without a name.
    /// </summary>
    public enum SgaReturnCode
    {
        /// <summary>The request was made.</summary>
        Requested = 0,
        /// <summary>The file to upload is empty (<c>SGA_FILE_EMPTY</c>).</summary>
        FileEmpty = 1,
        /// <summary>The file to upload cannot be opened (<c>SGA_FILE_UNREADABLE</c>).</summary>
        FileUnreadable = 2,
        /// <summary>A kind or handle that does not exist, or an empty certificate list (<c>SGA_NO_SUCH_KIND</c>).</summary>
        NoSuchKind = 2300,
        /// <summary>A JSON argument does not parse (<c>SGA_BAD_JSON</c>).</summary>
        BadJson = 2308,
        /// <summary>A required text is missing (<c>SGA_MISSING_ARGUMENT</c>).</summary>
        MissingArgument = 5100,
    }
}
