#pragma once

#include "kit/base/error.h"
#include "kit/store/session_store.h"

#include <QString>

#include <string>

namespace zelvo {

/// The failures of the session store (other stores throw some of these cases too). It carries the identifier, path or
/// text concerned and no user-facing text: callers choose their own by case.
class SessionStore::StoreError : public Error
{
public:
    enum class Case {
        SessionNotFound,
        EmptyName,
        RefNotFound,
        CardNotFound,
        GroupNotFound,
        SessionMismatch,
        SessionArchived,
        SessionNotArchived,
        ParentMustBeTopLevel,
        ZOrderExhausted,
        StowPlacementSetMismatch,
        RestoreAnchorSetMismatch,
        StowAnchorAlreadyExists,
        UnknownLanguageAnchor,
        NotADirectory,
        SourcePathNotMonitored,
        LanguageAnchorMismatch,
        BlockMustBeTopLevel,
        UnsupportedBlockKind,
        GroupNotDroppable,
        SlotStageNotFound,
        InvalidSourceFileTypes,
        BlockConfigNeedsStage,
        /// A run is under way on the space (in this program or another one), or one was cut short and start-up
        /// recovery has not closed it yet.
        SessionApplying,
    };

    static StoreError sessionNotFound(const QString &sessionId) { return {Case::SessionNotFound, sessionId}; }
    static StoreError emptyName(const QString &sessionId) { return {Case::EmptyName, sessionId}; }
    static StoreError refNotFound(const QString &refId) { return {Case::RefNotFound, refId}; }
    static StoreError cardNotFound(const QString &cardId) { return {Case::CardNotFound, cardId}; }
    static StoreError groupNotFound(const QString &groupId) { return {Case::GroupNotFound, groupId}; }
    static StoreError sessionMismatch(const QString &expected, const QString &actual)
    {
        return {Case::SessionMismatch, expected, actual};
    }
    static StoreError sessionArchived(const QString &sessionId) { return {Case::SessionArchived, sessionId}; }
    static StoreError sessionApplying(const QString &sessionId) { return {Case::SessionApplying, sessionId}; }
    static StoreError sessionNotArchived(const QString &sessionId) { return {Case::SessionNotArchived, sessionId}; }
    static StoreError parentMustBeTopLevel(const QString &groupId) { return {Case::ParentMustBeTopLevel, groupId}; }
    static StoreError zOrderExhausted(const QString &sessionId) { return {Case::ZOrderExhausted, sessionId}; }
    static StoreError stowPlacementSetMismatch(const QString &sessionId)
    {
        return {Case::StowPlacementSetMismatch, sessionId};
    }
    static StoreError restoreAnchorSetMismatch(const QString &sessionId)
    {
        return {Case::RestoreAnchorSetMismatch, sessionId};
    }
    static StoreError stowAnchorAlreadyExists(const QString &groupId)
    {
        return {Case::StowAnchorAlreadyExists, groupId};
    }
    static StoreError unknownLanguageAnchor(const QString &storedText)
    {
        return {Case::UnknownLanguageAnchor, storedText};
    }
    static StoreError notADirectory(const QString &path) { return {Case::NotADirectory, path}; }
    static StoreError sourcePathNotMonitored(const QString &path) { return {Case::SourcePathNotMonitored, path}; }
    static StoreError languageAnchorMismatch(const QString &generated, const QString &anchor)
    {
        return {Case::LanguageAnchorMismatch, generated, anchor};
    }
    static StoreError blockMustBeTopLevel(const QString &groupId) { return {Case::BlockMustBeTopLevel, groupId}; }
    static StoreError unsupportedBlockKind(const QString &kind) { return {Case::UnsupportedBlockKind, kind}; }
    static StoreError groupNotDroppable(const QString &groupId) { return {Case::GroupNotDroppable, groupId}; }
    static StoreError slotStageNotFound(const QString &slot) { return {Case::SlotStageNotFound, slot}; }
    static StoreError invalidSourceFileTypes() { return {Case::InvalidSourceFileTypes}; }
    static StoreError blockConfigNeedsStage() { return {Case::BlockConfigNeedsStage}; }

    Case errorCase() const { return m_case; }
    /// The payload of the one-text cases; empty for the two cases without one.
    const QString &text() const { return m_first; }
    /// `sessionMismatch`: the space asked for, and the space the row belongs to.
    const QString &expected() const { return m_first; }
    const QString &actual() const { return m_second; }
    /// `languageAnchorMismatch`: the language of the generated text, and the anchor.
    const QString &generated() const { return m_first; }
    const QString &anchor() const { return m_second; }

    /// The case name as written in diagnostics ("sessionNotFound", …).
    static QString caseName(Case errorCase);
    /// For logs: the case name with its payload, for example `sessionNotFound("…")`.
    QString description() const;

    friend bool operator==(const StoreError &a, const StoreError &b)
    {
        return a.m_case == b.m_case && a.m_first == b.m_first && a.m_second == b.m_second;
    }

private:
    StoreError(Case errorCase, QString first = {}, QString second = {});

    Case m_case;
    QString m_first;
    QString m_second;
};

} // namespace zelvo
