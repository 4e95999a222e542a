#pragma once

// Random predicates, scopes, parameter objects and decisions for round-trip tables. A seeded engine makes every run
// draw the same values, so a failure names a case that can be drawn again.

#include "kit/agent/router_decision.h"

#include <random>

namespace zelvo::test {

class RandomAgentValues
{
public:
    explicit RandomAgentValues(unsigned seed) : m_engine(seed) {}

    /// A predicate of at most `depth` levels of "and"/"or" above its leaves.
    FilePredicate predicate(int depth)
    {
        if (depth == 0 || below(3) == 0)
            return FilePredicate::leaf(criterion());
        std::vector<FilePredicate> children;
        const int count = below(4);
        for (int i = 0; i < count; ++i)
            children.push_back(predicate(depth - 1));
        return below(2) == 0 ? FilePredicate::allOf(std::move(children)) : FilePredicate::anyOf(std::move(children));
    }

    Criterion criterion()
    {
        using Field = Criterion::Field;
        static const Field textFields[] = {Field::Name,  Field::DirName, Field::Ext,     Field::Purpose,
                                           Field::Topic, Field::Note,    Field::Summary};
        switch (below(6)) {
        case 0: return Criterion::contains(textFields[below(7)], text());
        case 1: return Criterion::equals(textFields[below(7)], text());
        case 2: {
            QList<FileType> types;
            for (int i = below(3); i > 0; --i)
                types.append(allFileTypes().at(below(int(allFileTypes().size()))));
            return below(2) == 0 && !types.isEmpty() ? Criterion::typeEquals(types.first()) : Criterion::typeIn(types);
        }
        case 3: {
            static const DateMatch::Op ops[] = {DateMatch::Op::Before, DateMatch::Op::After, DateMatch::Op::InLastDays};
            return Criterion::mtime(ops[below(3)], std::uniform_int_distribution<qint64>()(m_engine));
        }
        case 4: {
            QStringList values;
            for (int i = below(3); i > 0; --i)
                values.append(text());
            return Criterion::containsAny(below(2) == 0 ? Field::Entities : Field::Tags, values);
        }
        default:
            return below(2) == 0 ? Criterion::slotStage(nonEmptyText(), nonEmptyText())
                                 : Criterion::slotUnsorted(nonEmptyText());
        }
    }

    ScopeSpec scope()
    {
        switch (below(3)) {
        case 0: return ScopeSpec::currentSelection();
        case 1: return ScopeSpec::wholeSpace();
        default: return ScopeSpec::predicate(predicate(4));
        }
    }

    /// Any JSON value, nested at most `depth` levels.
    JSONValue value(int depth)
    {
        switch (below(depth > 0 ? 7 : 5)) {
        case 0: return JSONValue();
        case 1: return JSONValue::fromBool(below(2) == 0);
        case 2: return JSONValue::fromInt(std::uniform_int_distribution<qint64>()(m_engine));
        case 3: return JSONValue::fromDouble(std::uniform_real_distribution<double>(-1e6, 1e6)(m_engine) + 0.5);
        case 4: return JSONValue::fromString(text());
        case 5: {
            JSONValue::Array elements;
            for (int i = below(4); i > 0; --i)
                elements.push_back(value(depth - 1));
            return JSONValue::fromArray(std::move(elements));
        }
        default: return object(depth - 1);
        }
    }

    JSONValue object(int depth)
    {
        JSONValue::Object members;
        for (int i = below(4); i > 0; --i)
            members.insert_or_assign(text(), value(depth));
        return JSONValue::fromObject(std::move(members));
    }

    RouterDecision decision()
    {
        if (below(4) == 0)
            return RouterDecision::unsupported(text());
        // "params" may be any value in a decision; mostly an object, as the model writes it.
        ToolParams params{below(3) == 0 ? value(3) : object(3)};
        return RouterDecision::invoke(text(), scope(), std::move(params));
    }

    /// Short texts over an alphabet with quotes, backslashes, control characters, CJK and a character outside the
    /// basic plane; sometimes empty.
    QString text()
    {
        static const char32_t alphabet[] = {U'a', U'Z', U'0', U' ', U'"', U'\\', U'\n', U'\x01', U'发', U'票',
                                            U'é', U'\U0001F600', U'{', U'}'};
        QString result;
        for (int i = below(6); i > 0; --i) {
            const char32_t c = alphabet[below(int(std::size(alphabet)))];
            result.append(QString::fromUcs4(&c, 1));
        }
        return result;
    }

    QString nonEmptyText()
    {
        QString result = text();
        return result.isEmpty() ? QStringLiteral("x") : result;
    }

    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_engine); }

private:
    std::mt19937 m_engine;
};

} // namespace zelvo::test
