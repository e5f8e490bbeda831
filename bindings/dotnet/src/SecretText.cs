using System;
using System.Text;
using System.Text.RegularExpressions;

namespace Sga
{
    /// <summary>
    /// Texts fit for a log, masked as the library masks the bodies it logs: the value
    /// of every member named like a credential, at any depth, becomes "***", and so
    /// does the user and password of every URL.
    /// </summary>
    internal static class SecretText
    {
        private static readonly string[] SecretNames = { "project_secret", "projectSecret", "userpwd", "signPwd", "token" };
        private const string Mask = "***";
        private static readonly Regex UrlCredentials =
            new Regex(@"(\b[A-Za-z][A-Za-z0-9+.-]*://)[^/?#@\s""]*@", RegexOptions.CultureInvariant);

        internal static string Masked(string text)
        {
            return UrlCredentials.Replace(MaskJsonMembers(text), "$1" + Mask + "@");
        }

        // Every string followed by ":" is a member name; a secret member's whole
        // value (string, number, object or array) is replaced.
        private static string MaskJsonMembers(string text)
        {
            var output = new StringBuilder(text.Length);
            int i = 0;
            while (i < text.Length)
            {
                if (text[i] != '"')
                {
                    output.Append(text[i++]);
                    continue;
                }
                int close = StringEnd(text, i);
                string quoted = text.Substring(i, close - i);
                output.Append(quoted);
                i = close;
                int colon = SkipBlanks(text, i);
                if (colon >= text.Length || text[colon] != ':' || !IsSecretName(quoted)) continue;
                int value = SkipBlanks(text, colon + 1);
                output.Append(text, i, value - i).Append('"').Append(Mask).Append('"');
                i = ValueEnd(text, value);
            }
            return output.ToString();
        }

        private static bool IsSecretName(string quoted)
        {
            return JsonText.TryParse(quoted, out object? value) && value is string name &&
                   Array.IndexOf(SecretNames, name) >= 0;
        }

        private static int SkipBlanks(string text, int i)
        {
            while (i < text.Length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
            return i;
        }

        // Just past the string that opens at i (or the end of the text).
        private static int StringEnd(string text, int i)
        {
            for (++i; i < text.Length; ++i)
            {
                if (text[i] == '\\') ++i;
                else if (text[i] == '"') return i + 1;
            }
            return text.Length;
        }

        // Just past the value that starts at i.
        private static int ValueEnd(string text, int i)
        {
            if (i >= text.Length) return i;
            if (text[i] == '"') return StringEnd(text, i);
            if (text[i] == '{' || text[i] == '[')
            {
                int depth = 0;
                while (i < text.Length)
                {
                    char c = text[i];
                    if (c == '"')
                    {
                        i = StringEnd(text, i);
                        continue;
                    }
                    if (c == '{' || c == '[') ++depth;
                    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
                    ++i;
                }
                return i;
            }
            while (i < text.Length && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
            return i;
        }
    }
}
