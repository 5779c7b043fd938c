package apdutest.bridge;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import javax.smartcardio.ATR;
import javax.smartcardio.Card;
import javax.smartcardio.CardChannel;
import javax.smartcardio.CardException;
import javax.smartcardio.CommandAPDU;
import javax.smartcardio.ResponseAPDU;

/**
 * A Card object of its own over a shared simulated card, as each thread of a provider may
 * hold one. Every exchange is logged with the Card object it came through and the thread it
 * ran on, and two exchanges running at once on the shared card are noted.
 */
final class CardView extends Card {
    /** One exchange as the shared card saw it. */
    record Exchange(CardView view, Thread thread, String command) {}

    /** What every view over one card logs into. */
    static final class Log {
        private final List<Exchange> exchanges = new ArrayList<>();
        private final AtomicInteger inFlight = new AtomicInteger();
        private volatile boolean overlapped;

        synchronized List<Exchange> exchanges() {
            return new ArrayList<>(exchanges);
        }

        boolean overlapped() {
            return overlapped;
        }

        private synchronized void add(Exchange e) {
            exchanges.add(e);
        }
    }

    private final SimulatedCard base;
    private final Log log;
    private final CardChannel channel = new Channel();

    CardView(SimulatedCard base, Log log) {
        this.base = base;
        this.log = log;
    }

    @Override
    public ATR getATR() {
        return base.getATR();
    }

    @Override
    public String getProtocol() {
        return base.getProtocol();
    }

    @Override
    public CardChannel getBasicChannel() {
        return channel;
    }

    @Override
    public CardChannel openLogicalChannel() throws CardException {
        return base.openLogicalChannel();
    }

    @Override
    public void beginExclusive() {}

    @Override
    public void endExclusive() {}

    @Override
    public byte[] transmitControlCommand(int controlCode, byte[] command) throws CardException {
        return base.transmitControlCommand(controlCode, command);
    }

    @Override
    public void disconnect(boolean reset) {}

    private final class Channel extends CardChannel {
        @Override
        public Card getCard() {
            return CardView.this;
        }

        @Override
        public int getChannelNumber() {
            return 0;
        }

        @Override
        public ResponseAPDU transmit(CommandAPDU command) throws CardException {
            if (log.inFlight.incrementAndGet() > 1) {
                log.overlapped = true;
            }
            try {
                log.add(new Exchange(CardView.this, Thread.currentThread(),
                                     Hex.text(command.getBytes())));
                return base.getBasicChannel().transmit(command);
            } finally {
                log.inFlight.decrementAndGet();
            }
        }

        @Override
        public int transmit(ByteBuffer command, ByteBuffer response) throws CardException {
            throw new CardException("not used by these tests");
        }

        @Override
        public void close() {}
    }
}
