using System;
using System.Collections.Generic;
using System.Globalization;

namespace Sga
{
    /// <summary>
    /// The outcome of one call: the export's own result and, when it made a
    /// request, that request's outcome as the library delivered it.
    /// </summary>
    public sealed class SgaResult
    {
        private readonly Lazy<IReadOnlyDictionary<string, object>> answer;

        internal SgaResult(int returnCode, int eventNumber, int errorCode, string text)
        {
            ReturnCode = returnCode;
            EventNumber = eventNumber;
            ErrorCode = errorCode;
            Text = text;
            answer = new Lazy<IReadOnlyDictionary<string, object>>(ParseAnswer);
        }

        /// <summary>
        /// What the export returned: 0 when the request was handed to the library
        /// (the other members then describe its outcome); otherwise the code of a
        /// call that made no request, such as 5100 for a missing argument, 2300,
        /// 2308, 1 and 2 for an empty or unreadable upload, or the
        /// <c>ServerFlag</c> setting from <c>SGA_Init</c>.
        /// </summary>
        public int ReturnCode { get; }

        /// <summary>True when a request was made and its outcome is described here.</summary>
        public bool Requested => ReturnCode == 0;

        /// <summary>The event number the outcome arrived with (0 when no request was made).</summary>
        public int EventNumber { get; }

        /// <summary>0 when the server answered; otherwise the transport's code (7 refused, 42 stopped, 60 certificate ...).</summary>
        public int ErrorCode { get; }

        /// <summary>The answer (trimmed to its outer braces) or the transport's message; null when no request was made.</summary>
        public string Text { get; }

        /// <summary>The answer as a JSON object, or null when the text is not a JSON object.</summary>
        public IReadOnlyDictionary<string, object> Answer => answer.Value;

        /// <summary>
        /// The answer's <c>errCode</c> member when the text is a JSON object that has
        /// an integer one; null otherwise. The platform's refusals (a wrong password,
        /// an unknown document) arrive with <see cref="ErrorCode"/> 0 and this not 0.
        /// </summary>
        public long? AnswerErrorCode
        {
            get
            {
                object value;
                if (Answer == null || !Answer.TryGetValue("errCode", out value)) return null;
                if (value is long) return (long)value;
                string s = value as string;
                long parsed;
                if (s != null && long.TryParse(s, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out parsed))
                    return parsed;
                return null;
            }
        }

        /// <summary>The answer's <c>msg</c> member, when it has a text one.</summary>
        public string Message
        {
            get
            {
                object value;
                return Answer != null && Answer.TryGetValue("msg", out value) ? value as string : null;
            }
        }

        /// <summary>
        /// True when a request was made, the transport delivered an answer (error code 0)
        /// and the answer's errCode, when it has one, is 0.
        /// </summary>
        public bool Succeeded => Requested && ErrorCode == 0 && AnswerErrorCode.GetValueOrDefault() == 0;

        /// <summary>A top-level member of the answer, or null when there is none.</summary>
        public object Member(string name)
        {
            object value;
            return Answer != null && Answer.TryGetValue(name, out value) ? value : null;
        }

        /// <summary>An integer member of the answer (also when the answer writes it as text), or null.</summary>
        public long? IntegerMember(string name)
        {
            object value = Member(name);
            if (value is long) return (long)value;
            long parsed;
            string s = value as string;
            if (s != null && long.TryParse(s, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out parsed))
                return parsed;
            return null;
        }

        /// <inheritdoc />
        public override string ToString()
        {
            if (!Requested) return "no request (result " + ReturnCode.ToString(CultureInfo.InvariantCulture) + ")";
            return "event " + EventNumber.ToString(CultureInfo.InvariantCulture) + ", error code " +
                   ErrorCode.ToString(CultureInfo.InvariantCulture) + ": " + Text;
        }

        private IReadOnlyDictionary<string, object> ParseAnswer()
        {
            object value;
            if (!JsonText.TryParse(Text, out value)) return null;
            return value as Dictionary<string, object>;
        }
    }
}
