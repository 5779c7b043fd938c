package apdutest.cards;

import java.nio.BufferOverflowException;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import javax.smartcardio.ATR;
import javax.smartcardio.Card;
import javax.smartcardio.CardChannel;
import javax.smartcardio.CardException;
import javax.smartcardio.CommandAPDU;
import javax.smartcardio.ResponseAPDU;

/**
 * A javax.smartcardio card whose basic channel reaches one simulated card of tests/cards; an
 * OpenCard Framework card service over it (SimulatedCardService) reaches the same card. It
 * records every command in the order the card received it and whether it came in an ISO form
 * or as raw bytes, and a test may answer or fail chosen commands in the card's place.
 */
public final class SimulatedCard extends Card implements AutoCloseable {
    /** Answers a command in place of the card; null lets the card answer. */
    @FunctionalInterface
    public interface Interceptor {
        byte[] answer(byte[] command) throws CardException;
    }

    /** One command as the card received it. */
    public static final class Sent {
        public final byte[] command;
        /**
         * True when it came as bytes in none of the forms that javax.smartcardio's CommandAPDU
         * takes: through transmit(ByteBuffer, ByteBuffer), or as an OpenCard Framework
         * command holding such bytes.
         */
        public final boolean raw;

        Sent(byte[] command, boolean raw) {
            this.command = command;
            this.raw = raw;
        }

        @Override
        public String toString() {
            return (raw ? "raw " : "") + Hex.text(command);
        }
    }

    private final long handle;
    private final Channel channel = new Channel();
    private final List<Sent> sent = new ArrayList<>();
    private volatile Interceptor interceptor;
    private volatile boolean channelGone;
    private volatile boolean atrGone;
    private volatile ByteBuffer lastRawCommand;
    private volatile ByteBuffer lastRawResponse;
    private volatile boolean recording = true;
    private boolean closed;

    public SimulatedCard(String family) {
        handle = SimCards.open(family);
    }

    /** Every family name that the simulator knows. */
    public static String[] families() {
        return SimCards.families();
    }

    /**
     * An authentication ticket for the Vuvizoduv card's ticket credential, with the login
     * type (0x20 PIN, 0x23 biometric, 0x24 either, 0x25 both) and the PIN it carries.
     */
    public static String vuvizoduvTicket(int authType, String pin) {
        return SimCards.vuvizoduvTicket(authType, pin);
    }

    /** Adds the applet of a family that is selected by its AID. */
    public SimulatedCard with(String family) {
        SimCards.addApplet(handle, family);
        return this;
    }

    public void setManagerVersion(int version) {
        SimCards.setManagerVersion(handle, version);
    }

    public void setChipData(byte[] chip) {
        SimCards.setChipData(handle, chip);
    }

    /** The card answers its n-th command (counted over its whole life, from 1) with sw alone. */
    public void failAt(long commandNumber, int sw) {
        SimCards.failAt(handle, commandNumber, sw);
    }

    /** The card's transport breaks down at its n-th command. */
    public void throwAt(long commandNumber) {
        SimCards.throwAt(handle, commandNumber);
    }

    public long commandCount() {
        return SimCards.commandCount(handle);
    }

    public void intercept(Interceptor interceptor) {
        this.interceptor = interceptor;
    }

    /**
     * The card carries the command out, as if it had come through the channel, and gives its
     * answer; nothing is recorded and no interceptor sees it. An interceptor that throws after
     * this stands for an answer lost on its way back.
     */
    public byte[] carryOut(byte[] command) {
        synchronized (this) {
            if (closed) {
                throw new IllegalStateException("card closed");
            }
            return SimCards.transmit(handle, command);
        }
    }

    /**
     * From now on getBasicChannel, and getCardChannel of a card service over this card, give
     * null, as for a card that was disconnected.
     */
    public void loseChannel() {
        channelGone = true;
    }

    /** From now on getATR, and getCard of a card service over this card, throw. */
    public void loseAtr() {
        atrGone = true;
    }

    /** The buffers of the last transmit(ByteBuffer, ByteBuffer), as the caller handed them. */
    public ByteBuffer lastRawCommand() {
        return lastRawCommand;
    }

    public ByteBuffer lastRawResponse() {
        return lastRawResponse;
    }

    /** Whether commands are kept for sent() and transcript(); on by default. */
    public void recordCommands(boolean on) {
        recording = on;
    }

    public synchronized List<Sent> sent() {
        return new ArrayList<>(sent);
    }

    /** The commands received so far in hexadecimal, raw ones marked. */
    public synchronized List<String> transcript() {
        List<String> out = new ArrayList<>();
        for (Sent s : sent) {
            out.add(s.toString());
        }
        return out;
    }

    public synchronized void clearTranscript() {
        sent.clear();
    }

    @Override
    public ATR getATR() {
        if (atrGone) {
            throw new IllegalStateException("card removed");
        }
        // A thread a test left behind may still ask after the card is closed.
        synchronized (this) {
            if (closed) {
                throw new IllegalStateException("card closed");
            }
            return new ATR(SimCards.atr(handle));
        }
    }

    @Override
    public String getProtocol() {
        return "T=1";
    }

    @Override
    public CardChannel getBasicChannel() {
        return channelGone ? null : channel;
    }

    @Override
    public CardChannel openLogicalChannel() throws CardException {
        throw new CardException("logical channels are not simulated");
    }

    @Override
    public void beginExclusive() {}

    @Override
    public void endExclusive() {}

    @Override
    public byte[] transmitControlCommand(int controlCode, byte[] command) throws CardException {
        throw new CardException("no reader to control");
    }

    @Override
    public void disconnect(boolean reset) {}

    @Override
    public synchronized void close() {
        if (!closed) {
            closed = true;
            SimCards.close(handle);
        }
    }

    boolean channelLost() {
        return channelGone;
    }

    /** The command exactly as an OpenCard Framework channel hands it over. */
    byte[] exchangeAsGiven(byte[] command) throws CardException {
        return exchange(command, !isIsoForm(command));
    }

    private static boolean isIsoForm(byte[] command) {
        try {
            new CommandAPDU(command);
            return true;
        } catch (IllegalArgumentException e) {
            return false;
        }
    }

    private byte[] exchange(byte[] command, boolean raw) throws CardException {
        synchronized (this) {
            if (closed) {
                throw new IllegalStateException("card closed");
            }
            if (recording) {
                sent.add(new Sent(command.clone(), raw));
            }
        }
        Interceptor current = interceptor;
        if (current != null) {
            byte[] answer = current.answer(command.clone());
            if (answer != null) {
                return answer;
            }
        }
        try {
            // A card answers one command at a time, whichever thread sends it; what the
            // commands of several threads do to each other is the senders' affair. A thread a
            // test left behind may still send after the card is closed.
            synchronized (this) {
                if (closed) {
                    throw new IllegalStateException("card closed");
                }
                return SimCards.transmit(handle, command);
            }
        } catch (IllegalStateException e) {
            throw new CardException("transport failure: " + e.getMessage(), e);
        }
    }

    private final class Channel extends CardChannel {
        @Override
        public Card getCard() {
            return SimulatedCard.this;
        }

        @Override
        public int getChannelNumber() {
            return 0;
        }

        @Override
        public ResponseAPDU transmit(CommandAPDU command) throws CardException {
            return new ResponseAPDU(exchange(command.getBytes(), false));
        }

        @Override
        public int transmit(ByteBuffer command, ByteBuffer response) throws CardException {
            lastRawCommand = command;
            lastRawResponse = response;
            byte[] bytes = new byte[command.remaining()];
            command.get(bytes);
            byte[] answer = exchange(bytes, true);
            if (response.remaining() < answer.length) {
                throw new BufferOverflowException();
            }
            response.put(answer);
            return answer.length;
        }

        @Override
        public void close() {
            throw new IllegalStateException("the basic channel cannot be closed");
        }
    }
}
