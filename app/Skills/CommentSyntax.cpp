#include "Skills/CommentSyntax.h"

#include <QByteArray>

#include <array>
#include <cctype>

namespace {

// slashLine, slashBlock, hashLine, htmlBlock, markdown, loneCrEndsLines, hashBlockCloser, strings
constexpr CommentSyntax cFamily { true, true, false, false, false, true, false, StringRules::cLike };
constexpr CommentSyntax slashOnly { true, false, false, false, false, true, false, StringRules::cLike };
constexpr CommentSyntax blockOnly { false, true, false, false, false, true, false, StringRules::none };
constexpr CommentSyntax hashOnly { false, false, true, false, false, false, false, StringRules::none };
constexpr CommentSyntax shellScript { false, false, true, false, false, false, false, StringRules::shell };
// Python reads a lone CR as a line end, and so does YAML.
constexpr CommentSyntax python { false, false, true, false, false, true, false, StringRules::python };
constexpr CommentSyntax yaml { false, false, true, false, false, true, false, StringRules::none };
constexpr CommentSyntax powerShell { false, false, true, false, false, false, true, StringRules::powerShell };
constexpr CommentSyntax hashScript { false, false, true, false, false, false, false, StringRules::script };
constexpr CommentSyntax php { true, true, true, false, false, true, false, StringRules::script };
constexpr CommentSyntax hashAndCFamily { true, true, true, false, false, true, false, StringRules::none };
constexpr CommentSyntax markup { false, false, false, true, false, true, false, StringRules::none };
constexpr CommentSyntax markdownProse { false, false, false, true, true, true, false, StringRules::none };

struct NamedSyntax
{
    const char *name;
    CommentSyntax syntax;
};

// Extensions, fence languages and interpreter names share one table; all lower case.
constexpr std::array languages {
    // C family: "//" and "/* */".
    NamedSyntax { "c", cFamily }, NamedSyntax { "h", cFamily }, NamedSyntax { "cc", cFamily },
    NamedSyntax { "cpp", cFamily }, NamedSyntax { "cxx", cFamily }, NamedSyntax { "c++", cFamily },
    NamedSyntax { "hpp", cFamily }, NamedSyntax { "hh", cFamily }, NamedSyntax { "hxx", cFamily },
    NamedSyntax { "ino", cFamily }, NamedSyntax { "cu", cFamily }, NamedSyntax { "m", cFamily },
    NamedSyntax { "mm", cFamily }, NamedSyntax { "objc", cFamily }, NamedSyntax { "objective-c", cFamily },
    NamedSyntax { "cs", cFamily }, NamedSyntax { "csharp", cFamily }, NamedSyntax { "c#", cFamily },
    NamedSyntax { "java", cFamily }, NamedSyntax { "js", cFamily }, NamedSyntax { "jsx", cFamily },
    NamedSyntax { "mjs", cFamily }, NamedSyntax { "cjs", cFamily }, NamedSyntax { "javascript", cFamily },
    NamedSyntax { "node", cFamily }, NamedSyntax { "nodejs", cFamily }, NamedSyntax { "deno", cFamily },
    NamedSyntax { "bun", cFamily }, NamedSyntax { "ts", cFamily }, NamedSyntax { "tsx", cFamily },
    NamedSyntax { "mts", cFamily }, NamedSyntax { "cts", cFamily }, NamedSyntax { "typescript", cFamily },
    NamedSyntax { "ts-node", cFamily }, NamedSyntax { "go", cFamily }, NamedSyntax { "golang", cFamily },
    NamedSyntax { "rs", cFamily }, NamedSyntax { "rust", cFamily }, NamedSyntax { "swift", cFamily },
    NamedSyntax { "kt", cFamily }, NamedSyntax { "kts", cFamily }, NamedSyntax { "kotlin", cFamily },
    NamedSyntax { "scala", cFamily }, NamedSyntax { "sc", cFamily }, NamedSyntax { "dart", cFamily },
    NamedSyntax { "groovy", cFamily }, NamedSyntax { "gradle", cFamily }, NamedSyntax { "scss", cFamily },
    NamedSyntax { "less", cFamily }, NamedSyntax { "jsonc", cFamily }, NamedSyntax { "json5", cFamily },
    NamedSyntax { "proto", cFamily }, NamedSyntax { "sol", cFamily }, NamedSyntax { "solidity", cFamily },
    NamedSyntax { "glsl", cFamily }, NamedSyntax { "hlsl", cFamily }, NamedSyntax { "zig", slashOnly },
    NamedSyntax { "css", blockOnly },
    // Both "#" and the C family.
    NamedSyntax { "php", php }, NamedSyntax { "tf", hashAndCFamily },
    NamedSyntax { "hcl", hashAndCFamily },
    // "#" at the line start.
    NamedSyntax { "sh", shellScript }, NamedSyntax { "bash", shellScript }, NamedSyntax { "zsh", shellScript },
    NamedSyntax { "ksh", shellScript }, NamedSyntax { "dash", shellScript }, NamedSyntax { "ash", shellScript },
    NamedSyntax { "fish", shellScript }, NamedSyntax { "shell", shellScript }, NamedSyntax { "bashrc", shellScript },
    NamedSyntax { "zshrc", shellScript }, NamedSyntax { "profile", shellScript },
    NamedSyntax { "bash_profile", shellScript }, NamedSyntax { "py", python }, NamedSyntax { "pyw", python },
    NamedSyntax { "python", python }, NamedSyntax { "rb", hashScript }, NamedSyntax { "ruby", hashScript },
    NamedSyntax { "pl", hashScript }, NamedSyntax { "pm", hashScript }, NamedSyntax { "perl", hashScript },
    NamedSyntax { "r", hashOnly }, NamedSyntax { "rscript", hashOnly }, NamedSyntax { "yaml", yaml },
    NamedSyntax { "yml", yaml }, NamedSyntax { "toml", hashOnly }, NamedSyntax { "dockerfile", hashOnly },
    NamedSyntax { "containerfile", hashOnly }, NamedSyntax { "makefile", hashOnly },
    NamedSyntax { "make", hashOnly }, NamedSyntax { "mk", hashOnly }, NamedSyntax { "cmake", hashOnly },
    NamedSyntax { "ps1", powerShell }, NamedSyntax { "psm1", powerShell }, NamedSyntax { "powershell", powerShell },
    NamedSyntax { "pwsh", powerShell }, NamedSyntax { "tcl", hashOnly }, NamedSyntax { "tclsh", hashOnly },
    NamedSyntax { "awk", hashOnly }, NamedSyntax { "gawk", hashOnly }, NamedSyntax { "nim", hashOnly },
    NamedSyntax { "ex", hashOnly }, NamedSyntax { "exs", hashOnly }, NamedSyntax { "elixir", hashOnly },
    NamedSyntax { "cr", hashOnly }, NamedSyntax { "crystal", hashOnly }, NamedSyntax { "jl", hashOnly },
    NamedSyntax { "julia", hashOnly }, NamedSyntax { "coffee", hashOnly }, NamedSyntax { "nix", hashOnly },
    NamedSyntax { "env", hashOnly }, NamedSyntax { "conf", hashOnly }, NamedSyntax { "cfg", hashOnly },
    NamedSyntax { "ini", hashOnly }, NamedSyntax { "properties", hashOnly },
    NamedSyntax { "gitignore", hashOnly }, NamedSyntax { "dockerignore", hashOnly },
    NamedSyntax { "graphql", hashOnly }, NamedSyntax { "gql", hashOnly },
    // Markup.
    NamedSyntax { "html", markup }, NamedSyntax { "htm", markup }, NamedSyntax { "xhtml", markup },
    NamedSyntax { "xml", markup }, NamedSyntax { "svg", markup }, NamedSyntax { "plist", markup },
    NamedSyntax { "xsl", markup }, NamedSyntax { "xslt", markup },
    NamedSyntax { "md", markdownProse }, NamedSyntax { "markdown", markdownProse },
    NamedSyntax { "mdx", markdownProse }, NamedSyntax { "mkd", markdownProse },
};

// Whole file names with a language of their own, lower case.
constexpr std::array specialNames {
    NamedSyntax { "dockerfile", hashOnly }, NamedSyntax { "containerfile", hashOnly },
    NamedSyntax { "makefile", hashOnly }, NamedSyntax { "gnumakefile", hashOnly },
    NamedSyntax { "cmakelists.txt", hashOnly }, NamedSyntax { "rakefile", hashOnly },
    NamedSyntax { "gemfile", hashOnly }, NamedSyntax { "podfile", hashOnly },
    NamedSyntax { "vagrantfile", hashOnly }, NamedSyntax { "brewfile", hashOnly },
    NamedSyntax { "procfile", hashOnly }, NamedSyntax { "justfile", hashOnly },
};

const CommentSyntax *lookUp(QByteArrayView lowerName, const auto &table)
{
    for (const NamedSyntax &entry : table) {
        if (lowerName == QByteArrayView(entry.name))
            return &entry.syntax;
    }
    return nullptr;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView nextWord(QByteArrayView text, qsizetype &at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    const qsizetype start = at;
    while (at < text.size() && !isBlank(text[at]))
        ++at;
    return text.sliced(start, at - start);
}

QByteArrayView baseName(QByteArrayView path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

} // namespace

CommentSyntax CommentSyntax::forLanguage(QByteArrayView name)
{
    QByteArray lower = name.toByteArray().toLower();
    if (const CommentSyntax *found = lookUp(lower, languages))
        return *found;
    // Versioned interpreters: python3.11, ruby2.7, perl5.
    while (!lower.isEmpty() && (std::isdigit(static_cast<unsigned char>(lower.back())) || lower.back() == '.'))
        lower.chop(1);
    if (const CommentSyntax *found = lookUp(lower, languages))
        return *found;
    return {};
}

CommentSyntax CommentSyntax::forInterpreterLine(QByteArrayView firstLine)
{
    if (!firstLine.startsWith("#!"))
        return {};
    const QByteArrayView rest = firstLine.sliced(2);
    qsizetype at = 0;
    QByteArrayView program = baseName(nextWord(rest, at));
    if (program == "env") {
        // Skip env's options (-S, -i) and VAR=value settings.
        do
            program = nextWord(rest, at);
        while (!program.isEmpty() && (program.startsWith('-') || program.contains('=')));
        program = baseName(program);
    }
    return program.isEmpty() ? CommentSyntax {} : forLanguage(program);
}

CommentSyntax CommentSyntax::forFile(const QString &relativePath, QByteArrayView firstLine)
{
    const QByteArray name = relativePath.section(QLatin1Char('/'), -1).toUtf8().toLower();
    if (const CommentSyntax *found = lookUp(name, specialNames))
        return *found;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        if (const CommentSyntax *found = lookUp(QByteArrayView(name).sliced(dot + 1), languages))
            return *found;
    }
    if (name.startsWith("dockerfile.") || name.startsWith("containerfile."))
        return hashOnly;
    return forInterpreterLine(firstLine);
}
