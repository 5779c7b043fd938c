package apdutest.probe;

import java.util.function.Function;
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

    /**
     * One sender made over the first card, then the command sent once through each card in
     * turn, each bound to the sender as a native call binds its own card, into a zero-filled
     * 258-byte answer buffer. The cards may be objects of any class. Gives one result per
     * card, or only the code of making the sender when that failed.
     */
    public static Result[] sendThrough(Object[] cards, byte[] command) {
        return results(cards.length, answers -> sendThrough(cards, command, answers));
    }

    private static native long[] sendThrough(Object[] cards, byte[] command, byte[][] answers);

    /** The results of a run of exchanges: the codes the native side gave, with the answers. */
    static Result[] results(int exchanges, Function<byte[][], long[]> run) {
        byte[][] answers = new byte[exchanges][];
        long[] raised = run.apply(answers);
        Result[] out = new Result[raised.length];
        for (int i = 0; i < raised.length; i++) {
            out[i] = new Result(raised[i], answers[i]);
        }
        return out;
    }

    public static native byte[] atr(Card card);

    /** The output buffer after a reader control request through the sender. */
    public static native byte[] control(Card card, int code, byte[] out);
}
