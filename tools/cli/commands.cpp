/*
 * Holds the table of commands that call SGA exports, and the functions that look commands up and
 * convert their arguments. Each row joins a name, a signature that ParseParams reads into
 * parameters, the events that answer the command, and a lambda that makes the export call.
 * Commands() builds the table once, and FindCommand keeps pointers into it, by name and by alias.
 * ConvertArgs checks words against the parameters and stores each value at its parameter's
 * position, so the order in a signature and the argument numbers in its lambda must be changed
 * together.
 */
#include "commands.h"

#include <cctype>
#include <map>

namespace sgacli {

namespace {

// "DOC_ID:int NAME [COUNT:int=1]" -> parameters.
std::vector<Param> ParseParams(const char* signature) {
  // Signatures follow the same word rules as command lines, since SplitLine cuts them. An empty
  // signature gives no words, and so a command without parameters.
  std::vector<Param> params;
  std::vector<Word> words;
  std::string error;
  SplitLine(signature, &words, &error);
  for (const Word& word : words) {
    std::string text = word.text;
    Param param;
    // Needs at least one character between the brackets; a bare [] would be taken as a name.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
      param.optional = true;
      text = text.substr(1, text.size() - 2);
      const std::size_t eq = text.find('=');
      if (eq != std::string::npos) {
        // Reads the default and cuts it off before the type is looked at. For [STOP:int=1] the
        // default becomes 1 and STOP:int is left; without the cut the type would read "int=1" and
        // the parameter would become a Real.
        ParseInt(text.substr(eq + 1), &param.defaultInt);
        text.resize(eq);
      }
    }
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
      const std::string type = text.substr(colon + 1);
      if (type == "file") {
        // A path keeps the default type of Param, so "file" marks what a text means and does not
        // change how it is converted.
        param.isPath = true;
      } else {
        // A suffix other than "file" and "int" makes a Real, so a new type needs a branch of its
        // own here.
        param.type = type == "int" ? ParamType::Int : ParamType::Real;
      }
      text.resize(colon);
    }
    param.name = text;
    params.push_back(param);
  }
  return params;
}

// SGA_GetEncryptCert_Init -> get-encrypt-cert-init; SGA_Conv2PDF -> conv2-pdf.
std::string KebabCase(const char* exportName) {
  // Hyphens go in at word borders inside the mixed-case name, and the letters are lowered as they
  // are copied. UploadPSConvDepFiles becomes upload-ps-conv-dep-files.
  std::string name = exportName;
  if (name.rfind("SGA_", 0) == 0) name = name.substr(4);
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_') {
      // An underscore becomes a hyphen only when something stands before it and no hyphen is there
      // yet, so leading or doubled underscores add none.
      if (!out.empty() && out.back() != '-') out += '-';
      continue;
    }
    // After an underscore the output already ends in a hyphen, so the capital in _Init adds no
    // second one.
    if (std::isupper(static_cast<unsigned char>(c)) && i > 0 && !out.empty() && out.back() != '-') {
      const char prev = name[i - 1];
      // Tells where a run of capitals ends. In PSConv the S follows a capital and is followed by
      // one, so it stays with P; the C is followed by a small letter and starts a new word. In
      // Conv2PDF the P gets its hyphen because it follows a digit, while D and F get none.
      const bool nextLower = i + 1 < name.size() && std::islower(static_cast<unsigned char>(name[i + 1]));
      if (std::islower(static_cast<unsigned char>(prev)) || std::isdigit(static_cast<unsigned char>(prev)) ||
          (std::isupper(static_cast<unsigned char>(prev)) && nextLower)) {
        out += '-';
      }
    }
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Makes the plain form of a row; the wrappers below set the further fields. The call is an
// ordinary function pointer, so a row's lambda cannot capture anything and has to take what it
// needs from CallArgs and SyncNote.
Command Make(const char* name, const char* exportName, const char* params, Kind kind, std::vector<int> events,
             const char* summary, int (*call)(const CallArgs&, SyncNote*)) {
  Command command;
  command.name = name;
  command.exportName = exportName;
  command.params = ParseParams(params);
  command.kind = kind;
  command.events = std::move(events);
  command.summary = summary;
  command.call = call;
  const std::string alias = KebabCase(exportName);
  // The alias comes from the export name and is stored only when it differs. self-info also
  // answers to get-self-info, while login would give login again and gets no alias.
  if (alias != command.name) command.alias = alias;
  return command;
}

// Records which parameter is the file, counted from 0 in the signature: send-file has PATH second,
// so it passes 1. It does not set the kind; the row must give X to Make as well. Like the wrappers
// below, it takes a Command by value and returns it, so that calls can be nested in one
// expression.
Command Transfer(Command command, int fileArg) {
  command.fileArg = fileArg;
  return command;
}

// Set on download and seal-url, the two commands that the help of event-id names. A further
// command that honours the number needs this wrapper and a mention in that help.
Command CustomEvent(Command command) {
  command.takesCustomEvent = true;
  return command;
}

// Marks a command whose returned number is the answer and not an error code: is-login gives 1 for
// a logged-in user, which is no failure.
Command Value(Command command) {
  command.resultIsValue = true;
  return command;
}

// The mark is for the command as a whole and does not say which argument is the secret one. The
// rows that carry it take a project secret, a password, an application key or an authorization
// code.
Command Secret(Command command) {
  command.carriesSecret = true;
  return command;
}

// The position counts from 0 in the signature, as for Transfer. upload-file uses both marks: its
// URL is argument 0 and its file argument 1.
Command UrlAt(Command command, int position) {
  command.urlArg = position;
  return command;
}

// For commands whose effect ends with the process. The note explains why running one alone
// achieves nothing, and what to do instead.
Command ProcessOnly(Command command, const char* note) {
  command.processOnly = note;
  return command;
}

// Short names that keep the rows readable. In the table the S rows list no events, while the R and
// X rows name at least one; a new row should keep to that.
constexpr Kind R = Kind::Request;
constexpr Kind X = Kind::Transfer;
constexpr Kind S = Kind::Sync;

// Rows stand in the order in which AllCommandNames lists them. Names and aliases must be unique
// across the table, because in FindCommand a later row would replace an earlier one of the same
// name.
std::vector<Command> BuildTable() {
  std::vector<Command> t;
  // Configuration and the session.
  t.push_back(ProcessOnly(
      Make("set-init-url", "SGA_SetInitUrl", "VALUE TYPE:int", S, {},
           "set a server address for this process: 1 sredirect_uri, 2 notify_uri, 3 InitUrl, "
           "4 open-API host:port, 5 LoginUrl, 6 seal-management host:port",
           [](const CallArgs& a, SyncNote*) { return SGA_SetInitUrl(a.T(0), a.I(1)); }),
      "the address holds only for this process, which ends now; give set-init-url in a script (sga run) or the "
      "shell (sga shell) before the commands that need it, or write the address into the INI file (--ini)"));
  // A result other than 0 from this export need not be a fault; ResultMeaning has a text of its
  // own for it.
  t.push_back(Secret(Make("init", "SGA_Init", "PROJECT_ID SECRET", R, {SGA_EVENT_INIT},
                          "record the project credentials and ask for the server addresses",
                          [](const CallArgs& a, SyncNote*) { return SGA_Init(a.T(0), a.T(1)); })));
  t.push_back(Secret(Make("login", "SGA_Login", "USER PASSWORD TYPE:int", R, {SGA_EVENT_LOGIN},
                          "log in: TYPE 1 certificate (USER is the Base64 certificate), 3 mobile, other account",
                          [](const CallArgs& a, SyncNote*) { return SGA_Login(a.T(0), a.T(1), a.I(2)); })));
  t.push_back(Make("logout", "SGA_Logout", "", R, {SGA_EVENT_LOGOUT}, "log out",
                   [](const CallArgs&, SyncNote*) { return SGA_Logout(); }));
  t.push_back(Secret(Make("third-party-login", "SGA_ThirdPartyLogin", "APP_KEY", R, {SGA_EVENT_THIRD_PARTY_LOGIN},
                          "log in on behalf of another application",
                          [](const CallArgs& a, SyncNote*) { return SGA_ThirdPartyLogin(a.T(0)); })));
  t.push_back(Secret(Make("token-by-code", "SGA_GetTokenByCode", "CODE", R, {SGA_EVENT_GET_TOKEN_BY_CODE},
                          "exchange an authorization code for a session token",
                          [](const CallArgs& a, SyncNote*) { return SGA_GetTokenByCode(a.T(0)); })));
  t.push_back(Value(
      Make("is-login", "SGA_IsLogin", "", S, {}, "print the login flag (1 or 0)", [](const CallArgs&, SyncNote* note) {
        // The flag goes out twice: in words through the note, and as the number returned.
        const int flag = SGA_IsLogin();
        note->text = flag != 0 ? "logged in" : "not logged in";
        return flag;
      })));
  t.push_back(ProcessOnly(
      Make("event-id", "SGA_SetCallbackEventID", "N:int", S, {},
           "answer the next download or seal-url under event N (10001 to 99999; other values clear it)",
           [](const CallArgs& a, SyncNote*) { return SGA_SetCallbackEventID(a.I(0)); }),
      "the number holds only for this process, which ends now; give event-id in a script or the shell right "
      "before the download or seal-url it is for"));
  // STOP may be left out, and ConvertArgs then fills in the 1 from the signature, so a plain stop
  // asks for the stop and only an explicit 0 withdraws it.
  t.push_back(
      ProcessOnly(Value(Make("stop", "SGA_StopDown", "[STOP:int=1]", S, {},
                             "ask every running file transfer to stop (STOP 0 withdraws the request)",
                             [](const CallArgs& a, SyncNote*) { return SGA_StopDown(a.I(0)); })),
                  "it reaches only the transfers of this process, which runs none; Ctrl-C stops the transfer a command "
                  "waits for"));

  // Accounts and verification codes.
  t.push_back(Make("self-info", "SGA_GetSelfInfo", "", R, {SGA_EVENT_GET_SELF_INFO},
                   "read the logged-in user's account", [](const CallArgs&, SyncNote*) { return SGA_GetSelfInfo(); }));
  t.push_back(Make("other-user-info", "SGA_GetOtherUserInfo", "EMAIL", R, {SGA_EVENT_GET_OTHER_USER_INFO},
                   "read another user's account",
                   [](const CallArgs& a, SyncNote*) { return SGA_GetOtherUserInfo(a.T(0)); }));
  t.push_back(Make("search-by-name", "SGA_SearchByname", "NAME", R, {SGA_EVENT_SEARCH_BY_NAME},
                   "search organisations and persons by name",
                   [](const CallArgs& a, SyncNote*) { return SGA_SearchByname(a.T(0)); }));
  t.push_back(Make("random", "SGA_Random", "MOBILE", R, {SGA_EVENT_RANDOM},
                   "ask for a verification code for a mobile number",
                   [](const CallArgs& a, SyncNote*) { return SGA_Random(a.T(0)); }));
  t.push_back(Make("send-mobile-random", "SGA_SendMobileRandom", "MOBILE NO_SEND:int IS_REGIST:int", R,
                   {SGA_EVENT_SEND_MOBILE_RANDOM}, "have the server send a verification code to a mobile number",
                   [](const CallArgs& a, SyncNote*) { return SGA_SendMobileRandom(a.T(0), a.I(1), a.I(2)); }));
  t.push_back(Make("validate-code", "SGA_ValidateCode", "EMAIL MOBILE CODE", R, {SGA_EVENT_VALIDATE_CODE},
                   "check a verification code",
                   [](const CallArgs& a, SyncNote*) { return SGA_ValidateCode(a.T(0), a.T(1), a.T(2)); }));

  // Documents and signing.
  t.push_back(
      Transfer(Make("send-file", "SGA_SendFile", "DOC_NAME PATH:file DOC_TYPE:int IS_REAL_SIGN:int COMMENT", X,
                    {SGA_EVENT_SEND_FILE}, "upload a document",
                    [](const CallArgs& a, SyncNote*) { return SGA_SendFile(a.T(0), a.T(1), a.I(2), a.I(3), a.T(4)); }),
               1));
  // The export's first argument is fixed at 0 and is not a parameter of the command. The numbers
  // are therefore one lower than in the export: PATH is argument 0 here, though it is passed
  // second.
  t.push_back(Transfer(
      Make("conv2pdf", "SGA_Conv2PDF", "PATH:file TYPE", X, {SGA_EVENT_CONV2PDF}, "have a document converted to PDF",
           [](const CallArgs& a, SyncNote*) { return SGA_Conv2PDF(0, a.T(0), a.T(1)); }),
      0));
  t.push_back(
      UrlAt(Transfer(Make("upload-file", "SGA_UpLoadFile", "URL PATH:file FIELD EXTRA", X, {SGA_EVENT_UPLOAD_FILE},
                          "upload a file to URL under the part name FIELD (\"file\" when empty)",
                          [](const CallArgs& a, SyncNote*) { return SGA_UpLoadFile(a.T(0), a.T(1), a.T(2), a.T(3)); }),
                     1),
            0));
  // BASE_DIR is marked as a path so that TakesPath knows it, but the row is a plain request and
  // has no Transfer mark.
  t.push_back(Make("ps-conv-dep-files", "SGA_UploadPSConvDepFiles", "JSON BASE_DIR:file", R,
                   {SGA_EVENT_UPLOAD_PS_CONV_DEP_FILES}, "upload the resource files of a PostScript conversion",
                   [](const CallArgs& a, SyncNote*) { return SGA_UploadPSConvDepFiles(a.T(0), a.T(1)); }));
  // Three wrappers apply to one row: argument 1 is the file, argument 0 the address, and the
  // answer may come under a number set by event-id.
  t.push_back(
      UrlAt(CustomEvent(Transfer(Make("download", "SGA_DownLoadFile", "URL LOCAL:file", X, {SGA_EVENT_DOWNLOAD_FILE},
                                      "download URL into the file LOCAL",
                                      [](const CallArgs& a, SyncNote*) { return SGA_DownLoadFile(a.T(0), a.T(1)); }),
                                 1)),
            0));
  t.push_back(Secret(
      Make("sign-doc", "SGA_SignDocForSeal",
           "DOC_ID:int SEAL_ID:int SIGN_TYPE:int EMAIL SIGN_PWD POS_TYPE:int POS_PAGE POS_X:real POS_Y:real KEY", R,
           {SGA_EVENT_SIGN_DOC_FOR_SEAL}, "have the server sign a stored document with a seal",
           [](const CallArgs& a, SyncNote*) {
             // Ten arguments in the order of the signature, with three kinds mixed. POS_PAGE is a
             // text although it stands among numbers, while POS_X and POS_Y are reals.
             return SGA_SignDocForSeal(a.I(0), a.I(1), a.I(2), a.T(3), a.T(4), a.I(5), a.T(6), a.D(7), a.D(8), a.T(9));
           })));
  t.push_back(Secret(Make("sign-hash", "SGA_SignHash", "HASH SIGN_PWD", R, {SGA_EVENT_SIGN_HASH},
                          "have the server sign a digest",
                          [](const CallArgs& a, SyncNote*) { return SGA_SignHash(a.T(0), a.T(1)); })));
  t.push_back(Make("report-sign-result", "SGA_ReportSignResult",
                   "TIMESTAMP DOC_NAME DOC_HASH DOC_CONTENT SIGN_INFO CERT_ID SEAL_ID", R,
                   {SGA_EVENT_REPORT_SIGN_RESULT}, "report a signature made locally", [](const CallArgs& a, SyncNote*) {
                     return SGA_ReportSignResult(a.T(0), a.T(1), a.T(2), a.T(3), a.T(4), a.T(5), a.T(6));
                   }));
  t.push_back(Make("sign-ok-email", "SGA_SendSignOkEmail", "DOC_ID:int", R, {SGA_EVENT_SEND_SIGN_OK_EMAIL},
                   "have the server mail the completed-signing notice",
                   [](const CallArgs& a, SyncNote*) { return SGA_SendSignOkEmail(a.I(0)); }));
  t.push_back(Make("add-receiver", "SGA_AddReceiver", "DOC_ID:int EMAIL TYPE:int IS_SEND_MSG:int", R,
                   {SGA_EVENT_ADD_RECEIVER}, "add a recipient to a document",
                   [](const CallArgs& a, SyncNote*) { return SGA_AddReceiver(a.I(0), a.T(1), a.I(2), a.I(3)); }));
  t.push_back(Make("download-url", "SGA_GetDownLoadUrl", "DOC_ID:int EMAIL", R, {SGA_EVENT_GET_DOWNLOAD_URL},
                   "ask for the download address of a document",
                   [](const CallArgs& a, SyncNote*) { return SGA_GetDownLoadUrl(a.I(0), a.T(1)); }));
  t.push_back(
      Make("doc-list", "SGA_GetDocListByType", "TYPE:int PAGE_SIZE:int START_INDEX:int DOC_NAME DOC_ID:int", R,
           {SGA_EVENT_GET_DOC_LIST_BY_TYPE}, "list one page of the user's documents of a type",
           [](const CallArgs& a, SyncNote*) { return SGA_GetDocListByType(a.I(0), a.I(1), a.I(2), a.T(3), a.I(4)); }));

  // Seals.
  t.push_back(Make("seal-list", "SGA_GetSealList", "USE_LOGIN_CERT:int SEAL_ID:int CERT_SERIAL", R,
                   {SGA_EVENT_GET_SEAL_LIST}, "list the seals of a certificate",
                   [](const CallArgs& a, SyncNote*) { return SGA_GetSealList(a.I(0), a.I(1), a.T(2)); }));
  t.push_back(CustomEvent(Make("seal-url", "SGA_GetSealUrl", "FILE_KEY IMG_FLAG:int", R, {SGA_EVENT_GET_SEAL_URL},
                               "ask for the download address of a seal image",
                               [](const CallArgs& a, SyncNote*) { return SGA_GetSealUrl(a.T(0), a.I(1)); })));
  // FILE has no :file suffix here, nor in add-seal and make-temp-seal, so it is handled as
  // ordinary text and TakesPath is false for it.
  t.push_back(Make("compress-seal", "SGA_CompressSeal", "ORIGIN_SEAL FILE COLOR:int IS_UPLOAD:int", R,
                   {SGA_EVENT_COMPRESS_SEAL}, "ask for the compressed form of a seal image",
                   [](const CallArgs& a, SyncNote*) { return SGA_CompressSeal(a.T(0), a.T(1), a.I(2), a.I(3)); }));
  t.push_back(Make("add-seal", "SGA_AddSeal", "URL FILE NAME IS_DEFAULT:int TYPE:int WIDTH:int HEIGHT:int", R,
                   {SGA_EVENT_ADD_SEAL}, "save a seal image to the account", [](const CallArgs& a, SyncNote*) {
                     return SGA_AddSeal(a.T(0), a.T(1), a.T(2), a.I(3), a.I(4), a.I(5), a.I(6));
                   }));
  t.push_back(Make("make-temp-seal", "SGA_MakeTempSeal", "URL FILE NAME IS_DEFAULT:int TYPE:int WIDTH:int HEIGHT:int",
                   R, {SGA_EVENT_MAKE_TEMP_SEAL}, "have the server make a temporary seal",
                   [](const CallArgs& a, SyncNote*) {
                     return SGA_MakeTempSeal(a.T(0), a.T(1), a.T(2), a.I(3), a.I(4), a.I(5), a.I(6));
                   }));
  t.push_back(Make("modify-seal", "SGA_ModifySeal", "SESEAL_ID:int", R, {SGA_EVENT_MODIFY_SEAL},
                   "make a seal the default seal",
                   [](const CallArgs& a, SyncNote*) { return SGA_ModifySeal(a.I(0)); }));
  t.push_back(Make("delete-seal", "SGA_DeleteSeal", "SESEAL_ID:int", R, {SGA_EVENT_DELETE_SEAL}, "delete a seal",
                   [](const CallArgs& a, SyncNote*) { return SGA_DeleteSeal(a.I(0)); }));
  t.push_back(Make("template-seal", "SGA_TemplateSeal", "EMAIL TEMPLATE_NAME IS_SAVE:int", R, {SGA_EVENT_TEMPLATE_SEAL},
                   "have the server make a seal from a template",
                   [](const CallArgs& a, SyncNote*) { return SGA_TemplateSeal(a.T(0), a.T(1), a.I(2)); }));

  // Seal-management server.
  t.push_back(Make("receivers-info", "SGA_GetReserversInfo", "ORGAN_CODE CURPAGE:int", R,
                   {SGA_EVENT_GET_RESERVERS_INFO}, "list the accounts of an organisation, one page at a time",
                   [](const CallArgs& a, SyncNote*) { return SGA_GetReserversInfo(a.T(0), a.I(1)); }));
  t.push_back(Make("encrypt-cert", "SGA_GetEncryptCert", "CODE TYPE:int", R, {SGA_EVENT_GET_ENCRYPT_CERT},
                   "ask for the encryption certificate of one receiver",
                   [](const CallArgs& a, SyncNote*) { return SGA_GetEncryptCert(a.T(0), a.I(1)); }));
  // One note for cert-list-init and cert-list-add, whose handle has no meaning in another process.
  const char* kListNote =
      "the list lives only in this process, which ends now; open, fill and finish it in one script or shell";
  t.push_back(ProcessOnly(Make("cert-list-init", "SGA_GetEncryptCert_Init", "", S, {},
                               "open an empty encryption-certificate list and print its handle",
                               [](const CallArgs&, SyncNote* note) {
                                 // Starts at 0 so that the note prints a defined number even if
                                 // the export fails without setting it.
                                 int handle = 0;
                                 const int result = SGA_GetEncryptCert_Init(&handle);
                                 note->text = "handle " + std::to_string(handle);
                                 // Keeps the handle under a name as well, apart from the text
                                 // meant for reading. cert-list-add and cert-list-finish take this
                                 // number as HANDLE.
                                 note->values["handle"] = handle;
                                 return result;
                               }),
                          kListNote));
  t.push_back(
      ProcessOnly(Make("cert-list-add", "SGA_GetEncryptCert_Update", "HANDLE:int CODE TYPE:int", S, {},
                       "add a receiver to the open certificate list",
                       [](const CallArgs& a, SyncNote*) { return SGA_GetEncryptCert_Update(a.I(0), a.T(1), a.I(2)); }),
                  kListNote));
  // Unlike the two steps before it, this one is a request: the export's return value says only how
  // the call went, and the certificates come later under the event.
  t.push_back(Make("cert-list-finish", "SGA_GetEncryptCert_Finish", "HANDLE:int", R,
                   {SGA_EVENT_GET_ENCRYPT_CERT_FINISH},
                   "ask for the certificates of the listed receivers and close the list",
                   [](const CallArgs& a, SyncNote*) { return SGA_GetEncryptCert_Finish(a.I(0)); }));
  t.push_back(Make("default-encrypt-cert", "SGA_GetDefaultEncryptCert", "SN", R, {SGA_EVENT_GET_DEFAULT_ENCRYPT_CERT},
                   "ask for the default encryption certificate of a signing certificate",
                   [](const CallArgs& a, SyncNote*) { return SGA_GetDefaultEncryptCert(a.T(0)); }));
  t.push_back(Make("pri-key-decrypt", "SGA_PriKeyDecrypt", "ORG_CODE ORG_CODE_TYPE:int DATA", R,
                   {SGA_EVENT_PRI_KEY_DECRYPT}, "have the server decrypt data with an organisation's key",
                   [](const CallArgs& a, SyncNote*) { return SGA_PriKeyDecrypt(a.T(0), a.I(1), a.T(2)); }));
  // The only row with two events, so code that reads the events of a command must not stop at the
  // first.
  t.push_back(Make("print-ctrl-info", "SGA_UploadPrintCtrlInfo", "FILE_HASH FILE_NAME PRINT_INFO", R,
                   {SGA_EVENT_UPLOAD_PRINT_CTRL_INFO, SGA_EVENT_UPLOAD_PRINT_CTRL_INFO_BY_SN},
                   "register print-control information (PRINT_INFO is JSON)",
                   [](const CallArgs& a, SyncNote*) { return SGA_UploadPrintCtrlInfo(a.T(0), a.T(1), a.T(2)); }));
  t.push_back(Make("print-count", "SGA_GetPrintCount", "PRINT_ID", R, {SGA_EVENT_GET_PRINT_COUNT},
                   "ask for the print count of a print id",
                   [](const CallArgs& a, SyncNote*) { return SGA_GetPrintCount(a.T(0)); }));
  t.push_back(Make("update-print-info", "SGA_UpdatePrintInfo", "PRINT_ID PRINT_COUNT:int", R,
                   {SGA_EVENT_UPDATE_PRINT_INFO}, "set the print count of a print id",
                   [](const CallArgs& a, SyncNote*) { return SGA_UpdatePrintInfo(a.T(0), a.I(1)); }));
  t.push_back(Make("print-ctrl-log", "SGA_UploadPrintCtrlLog", "LOG_JSON", R, {SGA_EVENT_UPLOAD_PRINT_CTRL_LOG},
                   "upload a print-control log record",
                   [](const CallArgs& a, SyncNote*) { return SGA_UploadPrintCtrlLog(a.T(0)); }));
  return t;
}

}  // namespace

// Builds the line from the parsed parameters, not from the signature text. Defaults and path marks
// are therefore not shown: stop reads "stop [STOP:int]", and the PATH of send-file appears without
// a suffix.
std::string Command::Usage() const {
  std::string usage = name;
  for (const Param& param : params) {
    std::string shown = param.name;
    if (param.type == ParamType::Int) shown += ":int";
    if (param.type == ParamType::Real) shown += ":real";
    usage += ' ';
    usage += param.optional ? "[" + shown + "]" : shown;
  }
  return usage;
}

// The table is built at the first call and is constant afterwards. FindCommand depends on that:
// its pointers stay valid because the vector does not grow or move.
const std::vector<Command>& Commands() {
  static const std::vector<Command> table = BuildTable();
  return table;
}

// Names that have no row in the table. FindCommand returns null for them, so a caller has to deal
// with them separately.
const std::vector<std::string>& BuiltinNames() {
  static const std::vector<std::string> names = {"let", "check-file", "help", "quit", "exit"};
  return names;
}

// Gives table order, with an alias right after its name and the built-in names last. The list is
// not sorted.
std::vector<std::string> AllCommandNames() {
  std::vector<std::string> names;
  for (const Command& command : Commands()) {
    names.push_back(command.name);
    if (!command.alias.empty()) names.push_back(command.alias);
  }
  names.insert(names.end(), BuiltinNames().begin(), BuiltinNames().end());
  return names;
}

// The index counts arguments from 0, without the command name. For check-file, 0 is FILE and 2 is
// REFERENCE, while 1 is MODE. Other names are looked up in the table, so an alias works too; an
// unknown name or an index past the last parameter gives false.
bool TakesPath(const std::string& name, std::size_t index) {
  // check-file FILE MODE REFERENCE [REST_PATTERN]
  if (name == "check-file") return index == 0 || index == 2;
  const Command* command = FindCommand(name);
  return command != nullptr && index < command->params.size() && command->params[index].isPath;
}

// The map is filled once, at the first call, with pointers to the rows and not copies, so a name
// and its alias lead to the same Command. The caller must not delete the result, and gets null for
// a name that is not in the table.
const Command* FindCommand(const std::string& name) {
  static const std::map<std::string, const Command*> index = [] {
    std::map<std::string, const Command*> map;
    for (const Command& command : Commands()) {
      map[command.name] = &command;
      if (!command.alias.empty()) map[command.alias] = &command;
    }
    return map;
  }();
  const auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// Words fill the parameters from the left, so optional parameters have to stand at the end of a
// signature. On false, args may already hold the values before the bad one and must not be used.
bool ConvertArgs(const Command& command, const std::vector<Word>& words, CallArgs* args, std::string* error) {
  std::size_t required = 0;
  // For stop, required is 0 and the list has one entry, so no word or one word is accepted, and
  // two give the usage message.
  for (const Param& param : command.params) required += param.optional ? 0 : 1;
  if (words.size() < required || words.size() > command.params.size()) {
    *error = "usage: " + command.Usage();
    return false;
  }
  const std::size_t n = command.params.size();
  // The four lists are reset to one entry per parameter, so a CallArgs can be used again without
  // keeping old values. A position is the same in each list, and the parameter's type decides
  // which of them holds its value.
  args->texts_.assign(n, std::u16string());
  args->nulls_.assign(n, false);
  args->ints_.assign(n, 0);
  args->reals_.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const Param& param = command.params[i];
    if (i >= words.size()) {
      // Only whole numbers have a default to give. An omitted text would be empty and not null,
      // and an omitted real would be 0.
      args->ints_[i] = param.defaultInt;
      continue;
    }
    const Word& word = words[i];
    switch (param.type) {
      case ParamType::Text:
        // A bare null also leaves the four letters in texts_, so nulls_ has to be asked first.
        // Number parameters do not look at isNull: there the word null fails to parse and is
        // reported like any other wrong word.
        args->nulls_[i] = word.isNull;
        args->texts_[i] = Utf16FromUtf8(word.text);
        break;
      case ParamType::Int:
        if (!ParseInt(word.text, &args->ints_[i])) {
          *error = param.name + " must be a whole number, not '" + word.text + "'";
          return false;
        }
        break;
      case ParamType::Real:
        if (!ParseDouble(word.text, &args->reals_[i])) {
          *error = param.name + " must be a number, not '" + word.text + "'";
          return false;
        }
        break;
    }
  }
  return true;
}

// Explains a result in words. What is special to one export is tested before the shared codes, and
// an SGA_SendFile result that matches neither file code still goes on to the switch. The texts are
// literals, so the caller does not free them.
const char* ResultMeaning(const Command& command, int result) {
  const std::string exportName = command.exportName;
  // The value is not looked at: whatever this export returned, the explanation is the same.
  if (exportName == "SGA_Init") return "ServerFlag is set in the INI file, so no discovery request was made";
  if (exportName == "SGA_SendFile" && result == SGA_FILE_EMPTY) return "the file is empty";
  if (exportName == "SGA_SendFile" && result == SGA_FILE_UNREADABLE) return "the file cannot be opened";
  switch (result) {
    case SGA_NO_SUCH_KIND: return "no such kind or handle, or an empty list";
    case SGA_BAD_JSON: return "a JSON argument does not parse";
    case SGA_MISSING_ARGUMENT: return "a required text is missing";
    default: return "unexpected result";
  }
}

}  // namespace sgacli
