// A long text (the library document) kept as a list of pieces. A piece is
// never changed: a text that changes becomes a new piece, so whatever is
// derived from a piece (its escaped bytes for a call) can be kept with it for
// as long as the piece lives, and a text rebuilt after a small change shares
// all but a few of its pieces with the text before.

/** A piece never ends between the two halves of a surrogate pair, so that
 * each can be escaped on its own. */
export class TextPiece {
  constructor(readonly text: string) {}
}

export class PiecedText {
  constructor(readonly pieces: readonly TextPiece[]) {}

  /** The whole text; joins every piece, so meant for tests and small texts. */
  toString(): string {
    return this.pieces.map((piece) => piece.text).join("");
  }
}
