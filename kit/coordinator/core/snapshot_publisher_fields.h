// The snapshot publisher's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// The constructor fills `snapshot` and `snapshotStamp`; they start at their empty value here. No include guard.

ZELVO_FIELD(OBS, CanvasSnapshot, snapshot, Snapshot, {})
ZELVO_FIELD(OBS, qint64, fileInfoRevision, FileInfoRevision, 0)
ZELVO_FIELD(OBS, qint64, spaceMetaRevision, SpaceMetaRevision, 0)
ZELVO_FIELD(OBS, qint64, relatedFilesRevision, RelatedFilesRevision, 0)
ZELVO_FIELD(PLAIN, OptDatabaseStamp, snapshotStamp, SnapshotStamp, {})
