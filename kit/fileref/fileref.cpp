// The file-reference layer: identities of files that survive renames and moves, folder watching and metadata.
