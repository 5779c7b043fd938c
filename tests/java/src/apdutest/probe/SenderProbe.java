package apdutest.probe;

import javax.smartcardio.Card;

/**
 * The library's javax.smartcardio sender on its own, from the test-only JNI library named by
 * the system property apdutest.probe.
 */
public final class SenderProbe {
    static {
        System.load(System.getProperty("apdutest.probe"));
    }

    /** What one exchange (or control request) raised and left in the caller's buffer. */
    public static final class Result {
        /** The card error or bridge code raised, or -1. */
        public final long raised;
        public final byte[] answer;

        Result(long raised, byte[] answer) {
            this.raised = raised;
            this.answer = answer;
        }
    }

    private SenderProbe() {}

    /** One command through a fresh sender into a zero-filled answer buffer of the given size. */
    public static Result exchange(Card card, byte[] command, int answerSize) {
        byte[][] answer = new byte[1][];
        long raised = exchange(card, command, answerSize, answer);
        return new Result(raised, answer[0]);
    }

    private static native long exchange(Card card, byte[] command, int answerSize, byte[][] answer);

    /**
     * The same command `count` times through one sender, each into a fresh 258-byte answer
     * buffer; gives how many exchanges raised nothing. For timing the sender.
     */
    public static native int repeat(Card card, byte[] command, int count);

    public static native byte[] atr(Card card);

    /** The output buffer after a reader control request through the sender. */
    public static native byte[] control(Card card, int code, byte[] out);
}
