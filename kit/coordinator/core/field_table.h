#pragma once

// The machinery shared by the field tables of the coordinator's small observed objects.
//
// A table is an X-macro file, one row per stored field: ZELVO_FIELD(kind, Type, name, Name, initial).
//   kind  OBS   observed: the setter notifies `fieldChanged` when the value differs (types without equality always)
//         OBSR  observed with a reaction that runs after every assignment, equal or not (`didSet<Name>`)
//         PLAIN internal: stored silently
//   Type  a single token (aliases in session_coordinator_field_types.h)
// A table file has no include guard: the includer defines ZELVO_FIELD, includes it and undefines it.
//
// An owner of a table (a QObject on the GUI thread) writes, in its header:
//   enum class Field {
//   #define ZELVO_FIELD(kind, Type, name, Name, initial) name,      (written out: moc reads the enum)
//   #include "…_fields.h"
//   #undef ZELVO_FIELD
//   };
//   Q_ENUM(Field)
//   public:  #define ZELVO_FIELD ZELVO_FIELD_GETTER       … include the table …
//   private: #define ZELVO_FIELD ZELVO_FIELD_SETTER       … include the table …
//            #define ZELVO_FIELD ZELVO_FIELD_MEMBER       … include the table …
//            ZELVO_FIELD_TABLE_SUPPORT(Owner)
// and declares the signals `fieldChanged(Field)` (synchronous) and `changed()` (coalesced once per event-loop turn).
// Its .cpp gives `isObserved` with ZELVO_FIELD_OBSERVED_FLAG and `fieldName` with `fieldTableName`.

#include <QMetaEnum>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <concepts>
#include <utility>

namespace zelvo {

/// Asserts that the caller runs on the application's GUI thread (nothing before the application object exists).
void assertOnGuiThread(const char *owner);

namespace field_equality {

/// Whether an observed field's new value counts as a change. Types without equality (errors, snapshots, probes)
/// always count; weak pointers and task handles compare by identity.
template<typename T>
bool differs(const T &stored, const T &written)
{
    if constexpr (requires { { stored == written } -> std::convertible_to<bool>; })
        return !(stored == written);
    else
        return true;
}

} // namespace field_equality

/// Announces "something changed" at most once per event-loop turn: the first request of a turn queues one call of
/// `announce` on the owner's thread; later requests of the same turn are folded into it. A call still queued when
/// the owner is destroyed is dropped with it.
class ChangeCoalescer
{
public:
    template<typename Announce>
    void request(QObject *owner, Announce &&announce)
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            owner,
            [this, announce = std::forward<Announce>(announce)]() mutable {
                m_pending = false;
                announce();
            },
            Qt::QueuedConnection);
    }

private:
    bool m_pending = false;
};

/// The name of a field as its table spells it.
template<typename FieldEnum>
QString fieldTableName(FieldEnum field)
{
    return QString::fromLatin1(QMetaEnum::fromType<FieldEnum>().valueToKey(int(field)));
}

/// A test's way to the private setters of a table's owner: the owner befriends `FieldTableAccess<Owner>` and a test
/// specialises it. Product code never does.
template<typename Owner>
struct FieldTableAccess;

} // namespace zelvo

// The public getter of a row.
#define ZELVO_FIELD_GETTER(kind, Type, name, Name, initial)                                                        \
    const Type &name() const                                                                                      \
    {                                                                                                             \
        assertGuiThread();                                                                                        \
        return m_##name;                                                                                          \
    }

// The setter of a row (private in every owner but the coordinator's facade, which keeps its old public setters).
// A value handed over as a temporary is moved in, not copied (a large draft is not copied on the GUI thread).
#define ZELVO_FIELD_SETTER(kind, Type, name, Name, initial)                                                        \
    void set##Name(const Type &value) { ZELVO_FIELD_SETTER_##kind(Type, name, Name, value) }                      \
    void set##Name(Type &&value) { ZELVO_FIELD_SETTER_##kind(Type, name, Name, std::move(value)) }
#define ZELVO_FIELD_SETTER_OBS(Type, name, Name, given) setObserved(m_##name, given, Field::name);
#define ZELVO_FIELD_SETTER_OBSR(Type, name, Name, given)                                                           \
    const Type previous = m_##name;                                                                               \
    setObserved(m_##name, given, Field::name);                                                                    \
    didSet##Name(previous);
#define ZELVO_FIELD_SETTER_PLAIN(Type, name, Name, given)                                                          \
    assertGuiThread();                                                                                            \
    m_##name = given;

// The stored member of a row.
#define ZELVO_FIELD_MEMBER(kind, Type, name, Name, initial) Type m_##name = initial;

// One entry of the owner's "is observed" table.
#define ZELVO_FIELD_OBSERVED_FLAG(kind, Type, name, Name, initial) ZELVO_FIELD_IS_OBSERVED_##kind,
#define ZELVO_FIELD_IS_OBSERVED_OBS true
#define ZELVO_FIELD_IS_OBSERVED_OBSR true
#define ZELVO_FIELD_IS_OBSERVED_PLAIN false

// The private plumbing of a table's owner: the thread check, the observed write and the notification (one
// synchronous `fieldChanged`, one coalesced `changed`).
#define ZELVO_FIELD_TABLE_SUPPORT(Owner)                                                                           \
    void assertGuiThread() const { ::zelvo::assertOnGuiThread(#Owner); }                                         \
    template<typename FieldValue, typename Given>                                                                 \
    void setObserved(FieldValue &stored, Given &&value, Field field)                                              \
    {                                                                                                             \
        assertGuiThread();                                                                                        \
        const bool differs = ::zelvo::field_equality::differs(stored, std::as_const(value));                      \
        stored = std::forward<Given>(value);                                                                      \
        if (differs)                                                                                              \
            notify(field);                                                                                        \
    }                                                                                                             \
    void notify(Field field)                                                                                      \
    {                                                                                                             \
        Q_EMIT fieldChanged(field);                                                                               \
        requestChanged();                                                                                         \
    }                                                                                                             \
    /* Announces `changed` once this turn; also for the fields of parts an owner folds into its own. */           \
    void requestChanged() { m_changeCoalescer.request(this, [this] { Q_EMIT changed(); }); }                     \
    ::zelvo::ChangeCoalescer m_changeCoalescer;                                                                   \
    friend struct ::zelvo::FieldTableAccess<Owner>;
