// Filled in with the built-in characters.
