// Keeps a target buildable while its directory has no sources yet.
