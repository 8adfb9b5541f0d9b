#pragma once

#include <QString>

#include <optional>

namespace tandrel::test {

// The reference validator for agent skills (npm's skills-ref 0.1.5),
// installed once into the build folder. Needs Node.js and npm, and the
// registry the first time.
class SkillsReferenceValidator
{
public:
    // The validator, or none with the reason in whyNot.
    static std::optional<SkillsReferenceValidator> find(QString *whyNot);

    // Exit code 0 and "Valid skill: ..." for a folder agent tools load; the
    // output names each rule it breaks otherwise.
    bool validate(const QString &folder, QString *output) const;

private:
    explicit SkillsReferenceValidator(QString program) : m_program(std::move(program)) { }
    QString m_program;
};

} // namespace tandrel::test
