/*
 * Declares a table of texts addressed by row number and language column, together with the
 * functions that read it. A caller names a row by a constant from msg; messageText takes the
 * column from its Language argument or, without one, from the program-wide index that
 * setLanguageIndex changes. Arguments for placeholders travel as FormatArg values, which remember
 * whether they were given as text, whole number or real number. The row numbers in msg, the column
 * order in Language and the table's definition form one contract, so a change to one has to be
 * carried through the others.
 */
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <array>
#include <concepts>
#include <variant>

// The program's user-interface texts in four languages. A text is looked up
// in the current language at the moment it is shown, so a language change
// reaches every message shown afterwards.

constexpr int MessageRowCount = 379;
// Sets the length of every row's text array and has to match the enumerators of Language, which
// run from 0 to 3. A fifth language needs the count 5, an enumerator 4, a fifth text in each row
// and a wider range of valid language indexes.
constexpr int MessageLanguageCount = 4;

// Columns of the table, in this order.
enum class Language : int
{
    // The values are positions in MessageRow::text, so reordering them would show one language's
    // texts under another's name. Being a scoped enum, a Language needs a static_cast before it
    // can serve as an array index.
    English = 0,
    Azerbaijani = 1,
    Russian = 2,
    Turkish = 3
};

// One row: its number, written out so that a reader finds a row by it, and
// its text in each language (UTF-8, indexed by Language). Unused rows are
// empty in every language.
struct MessageRow
{
    // Plain data that the compiler does not compare with the row's place in the array: whoever
    // inserts or moves a row has to keep the number, the place and the msg constant in step.
    int row;
    // The pointers own nothing, so they must point to text that lives as long as the table, such
    // as string literals. A row written with fewer than four texts still compiles, and its
    // remaining pointers are null rather than empty strings.
    std::array<const char*, MessageLanguageCount> text;
};

// The count is part of the type, so a definition with more than 379 rows does not compile. One
// with fewer does: the rows left over at the end get number 0 and null texts. The extern is needed
// because a const object at namespace scope would otherwise be private to each source file.
extern const std::array<MessageRow, MessageRowCount> MessageTable;

// The program-wide language index (0 English, 1 Azerbaijani, 2 Russian,
// 3 Turkish). Any other value, such as one read from a damaged registry,
// is taken as 0. Setting it also installs Qt's own texts for the language
// (see QtTranslations.h).
int languageIndex();
// Texts are returned by value, so a QString fetched before the change keeps its old wording until
// messageText is called again.
void setLanguageIndex(int index);

// One argument of formatText: a text, a whole number or a real number.
class FormatArg
{
public:
    // None of the constructors is explicit, so a call can list mixed arguments directly: {name, 3,
    // 2.5} becomes a text, a qint64 and a double.
    FormatArg(const QString& text) : m_value(text) {}
    // Lets a string literal stand in such a list, since C++ would not chain the two conversions
    // from literal to QString to FormatArg. The bytes must be UTF-8.
    FormatArg(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
    // Every integral type lands here, including bool and char: true is held as 1 and 'A' as 65,
    // not as words or letters. Pass a QString where a character is meant.
    template <std::integral T> FormatArg(T number) : m_value(static_cast<qint64>(number)) {}
    template <std::floating_point T> FormatArg(T number) : m_value(static_cast<double>(number)) {}

    QString asText() const;
    QString asInteger() const;
    QString asFixed2() const;

private:
    // The constructor alone decides which alternative is held, so 2 is kept as a qint64 and 2.0 as
    // a double.
    std::variant<QString, qint64, double> m_value;
};

// Fills "%s", "%d" and "%.2f" of pattern from args, in order. Any other "%"
// stays as it is, and a placeholder without an argument is kept as written.
// Arguments are inserted as they are, never scanned for placeholders, and
// numbers are written with "." whatever the locale.
QString formatText(QStringView pattern, const QList<FormatArg>& args);

// The locale of a column's language.
QLocale languageLocale(Language language);
// A text in capitals by the rules of the program's language: Azerbaijani and
// Turkish write the capital of "i" as "İ", which a locale-free upper-casing
// turns into "I".
QString upperText(const QString& text);

// The text of a row in the current language; empty for a row outside the table.
QString messageText(int row);
// The text of a row in the given language.
QString messageText(int row, Language language);
// The text of a row in the current language with its placeholders filled.
QString messageText(int row, const QList<FormatArg>& args);

// Rows the program shows, by what they say.
namespace msg {
// Each value is a row number to pass to messageText: msg::Login reads row 0. The numbers are
// written out, not counted, so removing a name shifts no other. They are plain ints, so the
// compiler cannot notice when the wrong row is named.
constexpr int Login = 0;
constexpr int Password = 1;
constexpr int RegisterNewUser = 2;
constexpr int Remember = 3;
constexpr int Ok = 4;
constexpr int Cancel = 5;
constexpr int Surname = 6;
constexpr int Name = 7;
constexpr int Patronymic = 8;
constexpr int Tel = 9;
constexpr int Email = 10;
constexpr int Confirm = 11;
constexpr int Complexity = 12;
constexpr int Important = 13;
constexpr int NotImportant = 14;
constexpr int LoginAlreadyTaken = 15;
constexpr int CouldNotConnect = 16;
// Row 17 has no name here; the step from 16 to 18 is intended by the written values and must not
// be closed up.
constexpr int ConfirmationPasswordDiffers = 18;
constexpr int PasswordComplexityTooLow = 19;
constexpr int UserCreated = 20;
constexpr int UnableToCreateUser = 21;
constexpr int LoginTooShort = 22;
constexpr int UnableToConnectToServer = 23;
constexpr int EnterConfirmationCode = 24;
constexpr int EnterConfirmationCodeFromEmail = 25;
constexpr int ConfirmationCodeIncorrect = 26;
constexpr int ConfirmationEmailNotSent = 27;
constexpr int EmailAlreadyRegistered = 28;
constexpr int UserStatus = 29;
constexpr int LoginOrPasswordIncorrect = 30;
constexpr int StartNewExamProject = 31;
constexpr int NewExamProject = 32;
constexpr int StartOpenExamProject = 33;
constexpr int OpenExamProject = 34;
constexpr int StartNewQuestionBase = 35;
constexpr int NewQuestionBase = 36;
constexpr int StartOpenQuestionBase = 37;
constexpr int OpenQuestionBase = 38;
constexpr int MenuFile = 39;
constexpr int Reopen = 40;
constexpr int Save = 41;
constexpr int SaveAs = 42;
constexpr int Close = 43;
constexpr int Exit = 44;
constexpr int MenuTools = 45;
constexpr int QuestionBases = 46;
constexpr int Options = 47;
constexpr int Wallet = 48;
constexpr int MenuMode = 49;
// Row 50 is passed over, so MenuMode + 1 is not Designer.
constexpr int Designer = 51;
constexpr int ExamManager = 52;
constexpr int YourNewExamProject = 53;
constexpr int EnterNewExamName = 54;
constexpr int FileExistsReplace = 55;
constexpr int TipDelete = 56;
constexpr int SelectFolder = 57;
constexpr int TipMoveUp = 58;
constexpr int ExamProjectTitle = 59;
// A separate row from Name (7): a new wording for one does not reach the other.
constexpr int NameLabel = 60;
constexpr int TipMoveDown = 61;
// Row 62 has no name, which puts Duration at 63.
constexpr int Duration = 63;
constexpr int NewSubject = 64;
constexpr int ProjectChangedSave = 65;
constexpr int Subject = 66;
constexpr int SubjectTitle = 67;
constexpr int NewQuestion = 68;
constexpr int Header = 69;
constexpr int Footer = 70;
constexpr int View = 71;
constexpr int EnterHeaderText = 72;
constexpr int EnterFooterText = 73;
constexpr int AnswerEntryOff = 74;
// Off comes before on in this pair, so adding a flag of 0 or 1 to AnswerEntryOff gives the
// matching row: 74 + 1 = 75.
constexpr int AnswerEntryOn = 75;
constexpr int QuestionTitle = 76;
constexpr int NewPage = 77;
constexpr int QuestionType = 78;
constexpr int Choice = 79;
constexpr int Matching = 80;
constexpr int AnswerType = 81;
constexpr int Alphabet = 82;
constexpr int Digit = 83;
constexpr int NumberOfVariants = 84;
constexpr int NumberOfBlocks = 85;
constexpr int DescriptionForm = 86;
constexpr int Horizontal = 87;
constexpr int Vertical = 88;
constexpr int DeletePage = 89;
constexpr int DeleteQuestion = 90;
constexpr int DeleteSubject = 91;
constexpr int Numerator = 92;
constexpr int Denominator = 93;
constexpr int MistakeDoesNotAffect = 94;
constexpr int MistakeReduces = 95;
constexpr int MistakesNegatingTruth = 96;
constexpr int PageNumber = 97;
constexpr int AdditionalExamParameters = 98;
constexpr int ExamParameter = 99;
constexpr int ParameterName = 100;
constexpr int TranslateHint = 101;
constexpr int NumberOfLines = 102;
constexpr int ExamParameterExists = 103;
constexpr int ConfirmDelete = 104;
constexpr int UploadChangedProject = 105;
constexpr int ReadyExamNameExists = 106;
constexpr int UploadingReadyExam = 107;
constexpr int ExamPassword = 108;
constexpr int EnterExamPassword = 109;
constexpr int ExamPasswordLength = 110;
constexpr int FailedOperation = 111;
constexpr int ExamBeingUploaded = 112;
constexpr int ActiveExams = 113;
constexpr int NonActiveExams = 114;
constexpr int DeleteUploadedExam = 115;
constexpr int ExamProject = 116;
constexpr int ActivateExam = 117;
constexpr int ConfirmActivateExam = 118;
constexpr int ActivateExamFailed = 119;
constexpr int Groups = 120;
constexpr int NoGroupsYet = 121;
constexpr int NewGroup = 122;
constexpr int CreateNewGroup = 123;
constexpr int EditGroup = 124;
constexpr int EditGroupName = 125;
constexpr int GroupNameExists = 126;
constexpr int GroupNameTitle = 127;
constexpr int Student = 128;
constexpr int CreateStudent = 129;
constexpr int EditStudent = 130;
constexpr int InitialsHint = 131;
constexpr int ConfirmOpenRunnableFile = 132;
constexpr int Initials = 133;
constexpr int WorkNumber = 134;
constexpr int AlreadyExistsInGroup = 135;
constexpr int Group = 136;
constexpr int WorkNumberColumn = 137;
constexpr int ParticipationStatus = 138;
constexpr int WorkNumberExistsInGroup = 139;
// The four states fill rows 140 to 143 in the order applied, accepted, taking the exam, finished.
// An offset from StateApplied holds only while that order stays.
constexpr int StateApplied = 140;
constexpr int StateAccepted = 141;
constexpr int StateTakingExam = 142;
constexpr int StateFinished = 143;
constexpr int ConfirmAcceptApplications = 144;
constexpr int ConfirmRemoveFromExam = 145;
constexpr int ExamDurationTooShort = 146;
constexpr int ProjectNotReady = 147;
// Five adjacent rows in rising difficulty: VeryEasy + 2 is 150, Moderate.
constexpr int VeryEasy = 148;
constexpr int Easy = 149;
constexpr int Moderate = 150;
constexpr int Difficult = 151;
constexpr int VeryDifficult = 152;
// The order within these pairs differs: 153 + 1 is Mixable, the positive form, but 155 + 1 is
// Immovable, the negative one. A flag cannot be added to the first row of both in the same way.
constexpr int NonMixable = 153;
constexpr int Mixable = 154;
constexpr int Moveable = 155;
constexpr int Immovable = 156;
constexpr int ShowResultAfterExam = 157;
constexpr int HideResultAfterExam = 158;
constexpr int SubjectContentEmpty = 159;
constexpr int QuestionContentEmpty = 160;
constexpr int QuestionAnswerEmpty = 161;
constexpr int SubjectInternalNumbering = 162;
constexpr int GeneralNumbering = 163;
constexpr int NoFinishers = 164;
constexpr int RegistrationNumber = 165;
constexpr int Start = 166;
constexpr int End = 167;
constexpr int Correct = 168;
constexpr int Incorrect = 169;
constexpr int Unanswered = 170;
constexpr int Score = 171;
constexpr int SubjectColumn = 172;
constexpr int Organizer = 173;
constexpr int Report = 174;
constexpr int NewQuestionBaseWindow = 175;
constexpr int CreateQuestionBaseTitle = 176;
constexpr int Database = 177;
constexpr int Location = 178;
constexpr int User = 179;
constexpr int Repeat = 180;
constexpr int ClusterSize = 181;
constexpr int JournalSize = 182;
constexpr int Create = 183;
// Not the same row as ConfirmationPasswordDiffers (18), so a change of wording may be needed in
// both.
constexpr int PasswordsDiffer = 184;
constexpr int QuestionBaseCreated = 185;
constexpr int NoCurrentQuestionBase = 186;
constexpr int OpenQuestionBaseTitle = 187;
constexpr int Open = 188;
constexpr int QuestionDatabase = 189;
constexpr int MainName = 190;
constexpr int NewQuestionFolder = 191;
constexpr int FolderNotFound = 192;
constexpr int QuestionFolder = 193;
constexpr int Folder = 194;
constexpr int DeleteQuestionFolder = 195;
constexpr int FolderFiles = 196;
constexpr int RelatedFileTooLarge = 197;
constexpr int ErrorOpeningFile = 198;
constexpr int MakeExamFromBase = 199;
constexpr int SelectedQuestionTypes = 200;
constexpr int LoadingProject = 201;
constexpr int LoadingProjectForReport = 202;
// Row 203 is left without a name between the loading texts and this one.
constexpr int ProjectNotFound = 204;
constexpr int DeleteRecentList = 205;
constexpr int DatabaseNotFound = 206;
// Within msg this int hides the enum of the same name, which is then reached as ::Language. After
// "using namespace msg" at global scope a bare Language is ambiguous, so write msg::Language for
// the row.
constexpr int Language = 207;
constexpr int Feedback = 208;
constexpr int InvalidEmail = 209;
constexpr int IncorrectPassword = 210;
constexpr int YourInformation = 211;
constexpr int ChangePassword = 212;
constexpr int Bonus = 213;
constexpr int Increase = 214;
constexpr int Decrease = 215;
constexpr int Account = 216;
constexpr int Balance = 217;
// Row 218 is skipped here, so Balance + 1 has no name.
constexpr int PaymentMinimum = 219;
constexpr int Questions = 220;
constexpr int ConfirmReportCharge = 221;
constexpr int NotEnoughBalance = 222;
constexpr int RefreshToView = 223;
constexpr int SelectImageWidth = 224;
constexpr int SelectJpegQuality = 225;
constexpr int Banner = 226;
constexpr int Clear = 227;
constexpr int TicketsTitle = 228;
constexpr int Ticket = 229;
constexpr int Exported = 230;
constexpr int TicketListFailed = 231;
constexpr int EnterTicketCount = 232;
constexpr int NumberOfTickets = 233;
constexpr int ConfirmTicketCharge = 234;
constexpr int OperationNotPerformed = 235;
constexpr int CreateTickets = 236;
// The only constant here that starts with a small letter; C++ tells case apart, so callers must
// spell it this way.
constexpr int exportPackage = 237;
constexpr int NumberSelected = 238;
constexpr int DeleteExportedTickets = 239;
constexpr int ConfirmExportTickets = 240;
constexpr int ConfirmDeleteExportedTickets = 241;
constexpr int GenerateAccessCode = 242;
constexpr int ConfirmChangeAccessCode = 243;
// Easily confused with the next constant: the names differ only in the ending, yet they select
// rows 244 and 245.
constexpr int TicketLimitExceededError = 244;
constexpr int TicketLimitExceeded = 245;
constexpr int ChooseExportNaming = 246;
constexpr int ByRegistrationNumber = 247;
constexpr int ByNumbers = 248;
constexpr int ByInitials = 249;
constexpr int AboutTitle = 250;
// Row 251 has no name, hence the step from 250 to 252.
constexpr int NewVersionAvailable = 252;
constexpr int Deactivate = 253;
constexpr int ConfirmDeactivateExam = 254;
constexpr int DeactivateExamFailed = 255;
constexpr int ConfirmReplaceExam = 256;
constexpr int ExamHasParticipants = 257;
constexpr int WebSyncError = 258;
constexpr int WebTokenSaveFailed = 259;
constexpr int WebZipFailed = 260;
constexpr int WebPublishing = 261;
constexpr int WebPreparing = 262;
constexpr int WebSending = 263;
constexpr int WebServerReplied = 264;
constexpr int WebUploadCritical = 265;
constexpr int WebDeleteTokenFailed = 266;
constexpr int WebDeleteCritical = 267;
constexpr int WebUpdateTokenFailed = 268;
// Row 269 is passed over, so this text does not directly follow WebUpdateTokenFailed as
// WebDeleteCritical follows WebDeleteTokenFailed.
constexpr int WebUpdateCritical = 270;
constexpr int WebDeleteOldFailed = 271;
constexpr int WebUploadNewFailed = 272;
// Paid comes first in this pair, so a flag meaning "free" is the one that could be added to 273.
constexpr int PaidExam = 273;
constexpr int FreeExam = 274;
constexpr int DeleteIdListEmpty = 275;
constexpr int WebNotAccessible = 276;
constexpr int PaymentRatesMissing = 277;
constexpr int PaymentBelowMinimum = 278;
constexpr int PaymentBuysNothing = 279;
constexpr int PaymentTooLarge = 280;
constexpr int ServerBusy = 281;
constexpr int UpdaterNotStarted = 282;
constexpr int TipUndo = 283;
constexpr int TipRedo = 284;
constexpr int TipCopySelection = 285;
constexpr int TipCutSelection = 286;
constexpr int TipDeleteSelection = 287;
constexpr int TipPasteSelection = 288;
constexpr int TipCaptureScreen = 289;
// The Tip constants have rows of their own even where a similar name exists: this is 290, while
// DeletePage is 89.
constexpr int TipDeletePage = 290;
constexpr int TipLoadFile = 291;
constexpr int TipDeleteQuestion = 292;
constexpr int TipGoToParent = 293;
constexpr int TipNewFilePage = 294;
constexpr int TipDeleteSubject = 295;
constexpr int TipAddExamParameter = 296;
constexpr int TipDeleteFolder = 297;
constexpr int TipAttachFile = 298;
constexpr int TipFillFromBase = 299;
constexpr int TipClearContent = 300;
constexpr int TipQuestionTypeInfo = 301;
constexpr int MakeExamHint = 302;
constexpr int FittingBaseQuestions = 303;
constexpr int MakeExamNeedsProject = 304;
constexpr int TipShowPassword = 305;
constexpr int TipSelectFolder = 306;
constexpr int TipEdit = 307;
constexpr int TipRename = 308;
constexpr int TipOpenFile = 309;
constexpr int TipAlignLeft = 310;
constexpr int TipAlignHorizontalCenter = 311;
constexpr int TipAlignRight = 312;
constexpr int TipAlignTop = 313;
constexpr int TipAlignVerticalCenter = 314;
constexpr int TipAlignBottom = 315;
constexpr int TipBold = 316;
constexpr int TipItalic = 317;
constexpr int TipUnderline = 318;
constexpr int TipStrikeOut = 319;
constexpr int TipNewAdvertPage = 320;
constexpr int TipDeleteAdvertPage = 321;
constexpr int TipBackToDesigner = 322;
constexpr int TipLoadAdvert = 323;
constexpr int TipAcceptAdvert = 324;
constexpr int TipCloseReport = 325;
constexpr int TipBackToTable = 326;
constexpr int TipBackToResult = 327;
constexpr int TipExportTable = 328;
constexpr int TipExportAll = 329;
constexpr int TipExportOne = 330;
constexpr int TipPrintTable = 331;
constexpr int TipPrintAll = 332;
constexpr int TipPrintOne = 333;
constexpr int TipAddBalance = 334;
constexpr int LastOperations = 335;
constexpr int ServerHistory = 336;
constexpr int UserHistory = 337;
constexpr int BalanceChange = 338;
constexpr int BalanceKind = 339;
constexpr int NoTicketsSelected = 340;
constexpr int ChargeUnconfirmed = 341;
constexpr int SaleUnconfirmed = 342;
constexpr int TipUploadExam = 343;
constexpr int TipRemoveUploadedExam = 344;
constexpr int TipReplaceUploadedExam = 345;
constexpr int TipRefreshUploadedExams = 346;
constexpr int TipTickets = 347;
constexpr int Refresh = 348;
constexpr int Accept = 349;
constexpr int Remove = 350;
constexpr int TipRefreshParticipants = 351;
constexpr int TipAcceptApplications = 352;
constexpr int TipRemoveParticipants = 353;
constexpr int SelectPaymentCurrency = 354;
constexpr int EnterPaymentAmount = 355;
constexpr int TipPasswordRecovery = 356;
// Rows 357 to 360 hold one success and three different reasons for filling nothing, so a caller
// has to choose by cause.
constexpr int QuestionsFilled = 357;
constexpr int FillNoSlots = 358;
constexpr int FillNoCandidates = 359;
constexpr int FillNothingFits = 360;
constexpr int TipAddGroup = 361;
constexpr int TipEditGroup = 362;
constexpr int TipRefreshGroups = 363;
constexpr int TipDeleteGroup = 364;
constexpr int TipAddStudent = 365;
constexpr int TipEditStudent = 366;
constexpr int TipDeleteStudent = 367;
constexpr int NewExamNameMissing = 368;
constexpr int NewExamNameNotFileName = 369;
constexpr int NewProjectFolderMissing = 370;
constexpr int SelectExportFolder = 371;
constexpr int QuestionBaseCopyNotUpdated = 372;
constexpr int QuestionBaseCopyNotRestored = 373;
constexpr int WaitingForServer = 374;
constexpr int ConfirmingWithServer = 375;
constexpr int EarlierStepUnsettled = 376;
constexpr int ReportPaidEarlier = 377;
// The last row, MessageRowCount - 1. A message numbered 379 needs the count raised to 380 as well;
// until then its row lies outside the table and messageText gives an empty text instead of an
// error.
constexpr int StepNotMade = 378;
} // namespace msg
