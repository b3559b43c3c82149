/*
 * Runs the built velnora binary as a child process with its XDG config and data folders pointed
 * into a fresh temporary folder, then checks the exit code, standard output and standard error.
 * The tests cover rewrite, languages, terms import and export, help, version and transcribe.
 * Failure tests require one stderr line, empty stdout and unchanged stored rules. Some runs shape
 * the child with a pre-exec hook, such as resource limits, or with a launcher command, such as a
 * private network namespace.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to sit in Qt's
// namespace for QString values to show readably in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// What one run produced, with both streams decoded as UTF-8.
struct Outcome {
    int exitCode;
    QString out;
    QString err;
};

// Runs the real binary against its own settings folder.
class CliTest : public ::testing::Test {
protected:
    // `launcher`: a command that runs the binary (with its arguments) as its own last words.
    Outcome run(const QStringList& arguments, const QByteArray& input = {}, std::function<void()> inChild = {},
                const QStringList& launcher = {})
    {
        QProcess process;
        // The modifier runs inside the forked child before the binary starts, so anything it sets
        // affects only that child.
        if (inChild)
            process.setChildProcessModifier(inChild);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        // With a launcher, its first word is the program, and the binary plus the arguments follow
        // the launcher's own arguments. For example, {sh, -c, script} becomes sh -c script BINARY
        // args.
        if (launcher.isEmpty())
            process.start(QStringLiteral(VELNORA_BINARY), arguments);
        else
            process.start(launcher.first(), launcher.mid(1) + QStringList{QStringLiteral(VELNORA_BINARY)} + arguments);
        process.write(input);
        // Closing stdin gives the binary end-of-file, so a command that reads standard input can
        // finish instead of waiting.
        process.closeWriteChannel();
        // A run that takes longer than 30 seconds fails this expectation, but an outcome is still
        // returned.
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    QString path(const char* name) const { return m_home.filePath(QString::fromLatin1(name)); }

    // Removed with its contents when the fixture is destroyed, so each test starts with no
    // settings and no stored terms.
    QTemporaryDir m_home;
};

} // namespace

TEST_F(CliTest, RewriteExamples)
{
    struct Case {
        QStringList arguments;
        QString expected;
    };
    // Each case holds the rewrite arguments and the exact stdout expected, minus the newline the
    // binary adds.
    const Case cases[] = {
        {{QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("کامیت ها را پوش کن")}, QStringLiteral("commits را push کن")},
        {{QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("--digits"), QStringLiteral("arabic"), QStringLiteral("بیست و پنج")}, QStringLiteral("۲۵")},
        {{QStringLiteral("--language"), QStringLiteral("ar-SA"), QStringLiteral("الكود")}, QStringLiteral("الcode")},
        {{QStringLiteral("--language"), QStringLiteral("es-ES"), QStringLiteral("treinta y cinco")}, QStringLiteral("35")},
        {{QStringLiteral("--follow-spoken"), QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("یک میلیون")}, QStringLiteral("1000000")},
        // Following the spoken language keeps Persian rules off an English sentence.
        {{QStringLiteral("--follow-spoken"), QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("push 7")}, QStringLiteral("push 7")},
        {{QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("--no-terms"), QStringLiteral("کد"), QStringLiteral("پنج")}, QStringLiteral("کد 5")},
        {{QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("--no-numbers"), QStringLiteral("کد پنج")}, QStringLiteral("code پنج")},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(QStringList{QStringLiteral("rewrite")} + c.arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        // The failure message names the case by its arguments joined with spaces.
        EXPECT_EQ(outcome.out, c.expected + u'\n') << c.arguments.join(u' ').toStdString();
    }
}

TEST_F(CliTest, RewriteReadsStandardInputAndUsesTheStoredLanguage)
{
    // With no settings file, the lines come back unchanged, each still ending in a newline.
    const Outcome english = run({QStringLiteral("rewrite")}, "line one\nline two\n");
    EXPECT_EQ(english.out, QStringLiteral("line one\nline two\n"));

    // Writes the settings file the binary reads, with a stored input language, so the next run
    // without --language rewrites as Russian.
    QFile conf(path("config/Velnora/Velnora.conf"));
    ASSERT_TRUE(QDir().mkpath(path("config/Velnora")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\ninputLanguage=ru-RU\n");
    conf.close();
    EXPECT_EQ(run({QStringLiteral("rewrite")}, QStringLiteral("две тысячи").toUtf8()).out, QStringLiteral("2000\n"));
}

TEST_F(CliTest, LanguagesListsTheCatalogue)
{
    const Outcome outcome = run({QStringLiteral("languages")});
    ASSERT_EQ(outcome.exitCode, 0);
    const QStringList lines = outcome.out.split(u'\n', Qt::SkipEmptyParts);
    // One line per catalogue entry. Empty pieces are skipped, so the final newline adds no line.
    ASSERT_EQ(lines.size(), 119);
    // Fields are tab-separated: code, display name, flag, and which rewrites the language has ("-"
    // for none, "numbers" or "terms+numbers").
    EXPECT_EQ(lines.first(), QStringLiteral("af-ZA\tAfrikaans (South Africa)\t🇿🇦\t-"));
    EXPECT_TRUE(lines.contains(QStringLiteral("fa-IR\tPersian (Iran)\t🇮🇷\tterms+numbers")));
    EXPECT_TRUE(lines.contains(QStringLiteral("tr-TR\tTurkish (Turkey)\t🇹🇷\tnumbers")));
}

TEST_F(CliTest, TermsExportThenImport)
{
    const QString exported = path("ru.json");
    // Exports the Russian rules to a file. Its JSON is checked only for one typed value.
    ASSERT_EQ(run({QStringLiteral("terms"), QStringLiteral("export"), QStringLiteral("--language"), QStringLiteral("ru-RU"), exported}).exitCode, 0);
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"typed\": \"database\""));

    QFile one(path("one.json"));
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    // The map form of a dictionary, spoken text to typed text.
    one.write(R"({"کیبورد": "keyboard"})");
    one.close();
    const Outcome single = run({QStringLiteral("terms"), QStringLiteral("import"), QStringLiteral("--language"), QStringLiteral("fa-IR"), one.fileName()});
    // A single term gives the singular wording.
    EXPECT_EQ(single.out, QStringLiteral("Imported 1 term into Persian (Iran).\n"));
    const Outcome many = run({QStringLiteral("terms"), QStringLiteral("import"), QStringLiteral("--language"), QStringLiteral("ru-RU"), exported});
    // Importing the export again reports the count it holds, 34 here.
    EXPECT_EQ(many.out, QStringLiteral("Imported 34 terms into Russian (Russia).\n"));
    // A fresh process applies the imported Persian term, so the import was stored.
    EXPECT_EQ(run({QStringLiteral("rewrite"), QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("کیبورد")}).out,
              QStringLiteral("keyboard\n"));
}

TEST_F(CliTest, FailuresPrintOneLineAndKeepStoredRules)
{
    QFile bad(path("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not json");
    bad.close();

    // The list covers bad or missing input files, an unwritable export path, a missing language, a
    // bad digit style, unknown options and commands, unknown codes, non-positive durations and an
    // unwritable recording folder.
    const QList<QStringList> failing = {
        {QStringLiteral("terms"), QStringLiteral("import"), QStringLiteral("--language"), QStringLiteral("fa-IR"), bad.fileName()},
        {QStringLiteral("terms"), QStringLiteral("import"), QStringLiteral("--language"), QStringLiteral("fa-IR"), path("missing.json")},
        {QStringLiteral("terms"), QStringLiteral("export"), QStringLiteral("--language"), QStringLiteral("fa-IR"), path("no/such/dir/x.json")},
        {QStringLiteral("terms"), QStringLiteral("import"), bad.fileName()},
        {QStringLiteral("rewrite"), QStringLiteral("--digits"), QStringLiteral("roman"), QStringLiteral("x")},
        {QStringLiteral("rewrite"), QStringLiteral("--bogus")},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("rewrite"), QStringLiteral("--language"), QStringLiteral("xx-YY"), QStringLiteral("x")},
        {QStringLiteral("terms"), QStringLiteral("export"), QStringLiteral("--language"), QStringLiteral("zz"), path("out.json")},
        {QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("0"), path("take.flac")},
        {QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("-2"), path("take.flac")},
        {QStringLiteral("take"), QStringLiteral("--seconds"), QStringLiteral("0")},
        {QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("1"), path("no/such/folder/take.flac")},
    };
    // Every failure must give a nonzero exit, exactly one stderr line and nothing on stdout.
    for (const QStringList& arguments : failing) {
        const Outcome outcome = run(arguments);
        EXPECT_NE(outcome.exitCode, 0) << arguments.join(u' ').toStdString();
        EXPECT_EQ(outcome.err.count(u'\n'), 1) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    // failing[0] is the non-JSON import, and its reason names both accepted dictionary shapes.
    EXPECT_EQ(run(failing[0]).err,
              QStringLiteral("velnora: Import failed: The file is not a term dictionary. Expected a JSON array of {\"spoken\", \"typed\"} objects or a {\"spoken\": \"typed\"} map.\n"));
    // The stored Persian rules still turn this word into its typed form, so none of the failed
    // imports changed them.
    EXPECT_EQ(run({QStringLiteral("rewrite"), QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("کامیت")}).out,
              QStringLiteral("commit\n"));
    // failing[7] is the unknown code, failing[9] the zero duration and failing[12] the missing
    // folder; the error names the folder path, not the file.
    EXPECT_EQ(run(failing[7]).err, QStringLiteral("velnora: unknown language code \"xx-YY\"; velnora languages lists them.\n"));
    EXPECT_EQ(run(failing[9]).err, QStringLiteral("velnora: --seconds needs a positive number.\n"));
    EXPECT_EQ(run(failing[12]).err, QStringLiteral("velnora: Cannot write to %1.\n").arg(path("no/such/folder")));
    // The export for the unknown code "zz" created no file.
    EXPECT_FALSE(QFile::exists(path("out.json")));
    // Codes are matched in any letter case.
    EXPECT_EQ(run({QStringLiteral("rewrite"), QStringLiteral("--language"), QStringLiteral("FA-ir"), QStringLiteral("کامیت")}).out,
              QStringLiteral("commit\n"));
}

TEST_F(CliTest, TermsImportThatCannotBeSavedExitsOneWithTheReason)
{
    QFile one(path("one.json"));
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write(R"({"کیبورد": "keyboard", "دیتابیس": "database"})");
    one.close();
    // The same two-term import runs three times: blocked, then failing on write, then succeeding.
    const QStringList import{QStringLiteral("terms"), QStringLiteral("import"), QStringLiteral("--language"),
                             QStringLiteral("fa-IR"), one.fileName()};
    const QString settings = path("config/Velnora/Velnora.conf");
    const QString prefix = QStringLiteral("velnora: Could not save the settings to ") + settings + QStringLiteral(": ");

    // A folder where the settings file belongs.
    ASSERT_TRUE(QDir().mkpath(settings));
    Outcome outcome = run(import);
    // The exit code is exactly 1, and the reason follows the settings path.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, prefix + QStringLiteral("a folder is in its place.\n"));
    EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
    // Clearing the folder lets the next run write the settings file.
    ASSERT_TRUE(QDir(settings).removeRecursively());

    // A disk that takes no more than a few bytes (a file size limit stands in for a full disk).
    outcome = run(import, {}, [] {
        // With SIGXFSZ ignored, an oversize write fails with EFBIG, reported as "File too large",
        // instead of the signal ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits of 16 bytes apply to any file the child writes. setrlimit runs only
        // in the child, so the test process is unaffected.
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, prefix + QStringLiteral("File too large.\n"));
    EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();

    // Nothing was kept, and once the file can be written the same import works.
    EXPECT_EQ(run({QStringLiteral("rewrite"), QStringLiteral("--language"), QStringLiteral("fa-IR"), QStringLiteral("کیبورد")}).out,
              QStringLiteral("کیبورد\n"));
    // With no limit and no folder in the way, both terms are imported.
    outcome = run(import);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, QStringLiteral("Imported 2 terms into Persian (Iran).\n"));
}

TEST_F(CliTest, HelpVersionAndUsage)
{
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // Only fragments are checked, so the help text can change around them.
    EXPECT_TRUE(help.out.contains(QStringLiteral("velnora [COMMAND]")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("--verbose")));
    const Outcome version = run({QStringLiteral("--version")});
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("velnora ")));
    EXPECT_EQ(version.exitCode, 0);
}

// A network namespace of the binary's own (CI runs as root), set up by `setup` first.
QStringList inNetworkNamespace(const QString& setup)
{
    // unshare gives the shell private network and mount namespaces, and sh -e stops at the first
    // failing setup command. The binary and its arguments, appended by run, become $0 and $@, and
    // exec replaces the shell with them.
    return {QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-ec"),
            setup + QStringLiteral("\nexec \"$0\" \"$@\"")};
}

TEST_F(CliTest, TranscribeSaysOfflineAtOnceAndRetriesNamesNotFoundOnline)
{
    // Running --version through the plainest namespace tests whether unshare works here.
    if (run({QStringLiteral("--version")}, {}, {}, inNetworkNamespace(QStringLiteral("true"))).exitCode != 0)
        GTEST_SKIP() << "no network namespace can be made here (unshare --net needs root)";
    const QStringList transcribe{QStringLiteral("transcribe"), QStringLiteral(VELNORA_TEST_DATA "/whisper/jfk.flac"),
                                 QStringLiteral("--provider"), QStringLiteral("google")};
    // Set in this process, the variable reaches the child through systemEnvironment in run.
    qputenv("VELNORA_GOOGLE_SPEECH_URL", "https://speech.velnora.test");

    // Loopback only, and down: nothing beyond this machine can be reached.
    const Outcome offline = run(transcribe, {}, {}, inNetworkNamespace(QStringLiteral("true")));
    // Offline is reported after a single attempt, with its reason plus a second explanatory line.
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_EQ(offline.err, QStringLiteral("Network error after 1 attempt: The Internet connection appears to be offline. [-1009]\n\n"
                                          "This computer reports no internet connection.\n"));

    // A way out and a name server that does not answer: a name not found may be found later.
    QFile resolver(path("resolv.conf"));
    ASSERT_TRUE(resolver.open(QIODevice::WriteOnly));
    // The bind mount below makes this file the namespace's resolver list, pointing at a local
    // address where nothing answers.
    resolver.write("nameserver 127.0.0.1\n");
    resolver.close();
    // A veth pair with an address and a default route gives the namespace a way out, so the
    // failure comes from the name lookup rather than a missing connection.
    const QString online = QStringLiteral(
        "ip link set lo up\n"
        "ip link add velnora0 type veth peer name velnora1\n"
        "ip addr add 10.213.0.1/24 dev velnora0\n"
        "ip link set velnora0 up\n"
        "ip link set velnora1 up\n"
        "ip route add default via 10.213.0.2\n"
        "mount --bind '%1' /etc/resolv.conf").arg(resolver.fileName());
    const Outcome unknown = run(transcribe, {}, {}, inNetworkNamespace(online));
    // Cleared so that later tests in this process do not inherit the URL.
    qunsetenv("VELNORA_GOOGLE_SPEECH_URL");
    EXPECT_EQ(unknown.exitCode, 1);
    // A name that is not found is retried, three attempts in all, and this error has no second
    // line.
    EXPECT_EQ(unknown.err, QStringLiteral("Network error after 3 attempts: A server with the specified hostname could not be found. [-1003]\n"));
}
